#include "Shield.h"

#include <QTest>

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
    QTest::addColumn<uint>("expected");
    QTest::newRow("blue 255 under alpha 128") << uint(qRgba(0, 0, 255, 128)) << uint(qRgba(0, 0, 128, 128));
    QTest::newRow("red 100 under alpha 100") << uint(qRgba(100, 0, 0, 100)) << uint(qRgba(39, 0, 0, 100));
    QTest::newRow("alpha 0 gives black") << uint(qRgba(200, 150, 100, 0)) << uint(qRgba(0, 0, 0, 0));
    QTest::newRow("alpha 255 keeps the colours")
        << uint(qRgba(200, 150, 100, 255)) << uint(qRgba(200, 150, 100, 255));
}

void TestShield::premultiply() {
    QFETCH(uint, pixel);
    QFETCH(uint, expected);
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(pixel));
    PremultiplyPass(image);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            QCOMPARE(uint(image.pixel(x, y)), expected);
}

void TestShield::shield() {
    const QImage image = GetShieldBitmap();
    QCOMPARE(image.size(), QSize(16, 16));
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    // Something is drawn, and no colour exceeds its alpha after the pass.
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = image.pixel(x, y);
            opaque += qAlpha(p) > 0;
            QVERIFY(qRed(p) <= qAlpha(p) && qGreen(p) <= qAlpha(p) && qBlue(p) <= qAlpha(p));
        }
    QVERIFY(opaque > 50);
}

QTEST_MAIN(TestShield)
#include "tst_shield.moc"
