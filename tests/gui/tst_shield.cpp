/*
 * Checks that the shield image comes out with correctly premultiplied colours: first the pass
 * alone on four known pixels, both as stored values and as painted on white, then the finished
 * 16x16 bitmap.
 */
#include "mainwindow/Shield.h"

#include <QPainter>
#include <QTest>

#include <cstdlib>

using namespace tavrin;

class TestShield : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void premultiply_data();
    void premultiply();
    void shield();
};

void TestShield::premultiply_data() {
    QTest::addColumn<uint>("pixel");
    QTest::addColumn<uint>("expected");  // the stored, premultiplied values
    QTest::addColumn<uint>("overWhite"); // what a painter makes of it on an opaque white ground
    // Stored blue is 255 * 128 / 255 = 128. Over white the ground adds 255 - 128 = 127 to each
    // channel, giving 127, 127, 255.
    QTest::newRow("blue 255 under alpha 128")
        << uint(qRgba(0, 0, 255, 128)) << uint(qRgba(0, 0, 128, 128)) << uint(qRgb(127, 127, 255));
    // 100 * 100 / 255 is 39.2, stored as 39. The ground adds 155, so red becomes 194 and the
    // others 155.
    QTest::newRow("red 100 under alpha 100")
        << uint(qRgba(100, 0, 0, 100)) << uint(qRgba(39, 0, 0, 100)) << uint(qRgb(194, 155, 155));
    QTest::newRow("alpha 0 gives black")
        << uint(qRgba(200, 150, 100, 0)) << uint(qRgba(0, 0, 0, 0)) << uint(qRgb(255, 255, 255));
    QTest::newRow("alpha 255 keeps the colours")
        << uint(qRgba(200, 150, 100, 255)) << uint(qRgba(200, 150, 100, 255)) << uint(qRgb(200, 150, 100));
}

void TestShield::premultiply() {
    QFETCH(uint, pixel);
    QFETCH(uint, expected);
    QFETCH(uint, overWhite);
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(pixel));
    PremultiplyPass(image);
    // The pass changes the image it is given, format included; painting relies on the format to
    // know that the colours are already multiplied.
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            QCOMPARE(uint(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]), expected);
    // Drawn, a half-transparent pixel shows its own colour blended with the ground, not a darker one.
    QImage ground(2, 2, QImage::Format_RGB32);
    ground.fill(Qt::white);
    QPainter painter(&ground);
    painter.drawImage(0, 0, image);
    painter.end();
    const QRgb got = ground.pixel(1, 1);
    // A difference of one step is allowed for the painter's rounding.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
    QVERIFY2(near(qRed(got), qRed(overWhite)) && near(qGreen(got), qGreen(overWhite)) &&
                 near(qBlue(got), qBlue(overWhite)),
             qPrintable(QString::number(got, 16)));
}

void TestShield::shield() {
    const QImage image = GetShieldBitmap();
    QCOMPARE(image.size(), QSize(16, 16));
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    // Something is drawn, and no colour exceeds its alpha after the pass.
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
            opaque += qAlpha(p) > 0;
            QVERIFY(qRed(p) <= qAlpha(p) && qGreen(p) <= qAlpha(p) && qBlue(p) <= qAlpha(p));
        }
    // More than 50 of the 256 pixels must have some alpha; an empty image would pass the colour
    // check above.
    QVERIFY(opaque > 50);
}

QTEST_MAIN(TestShield)
#include "tst_shield.moc"
