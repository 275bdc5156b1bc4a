/*
 * Makes a 16 by 16 shield picture from the icon theme, or draws one when the theme has none.
 * Painting is done in straight alpha, and PremultiplyPass then converts the finished pixels in
 * place.
 */
#include "mainwindow/Shield.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace tavrin {

// Needs 32-bit pixels with straight alpha. Division rounds down: red 200 at alpha 128 becomes
// 25600 / 255 = 100. Running it twice would darken translucent pixels.
void PremultiplyPass(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p);
            row[x] = qRgba(a * qRed(p) / 255, a * qGreen(p) / 255, a * qBlue(p) / 255, a);
        }
    }
    // The values are premultiplied now: read as straight alpha they would be multiplied twice.
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage GetShieldBitmap() {
    QImage image(16, 16, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    const QIcon themed = QIcon::fromTheme(QStringLiteral("security-high"));
    QPainter painter(&image);
    if (!themed.isNull()) {
        themed.paint(&painter, image.rect());
    } else {
        // A shield of our own: blue and yellow quarters, as users know it.
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shield;
        shield.moveTo(8, 1);
        shield.lineTo(14, 3);
        shield.cubicTo(14, 10, 11, 13.5, 8, 15);
        shield.cubicTo(5, 13.5, 2, 10, 2, 3);
        shield.closeSubpath();
        painter.fillPath(shield, QColor(0x1f, 0x5f, 0xbf));
        // Keeps the two yellow rectangles, upper right and lower left, inside the curved outline.
        painter.setClipPath(shield);
        painter.fillRect(QRectF(8, 1, 6, 7), QColor(0xf2, 0xc1, 0x2e));
        painter.fillRect(QRectF(2, 8, 6, 7), QColor(0xf2, 0xc1, 0x2e));
    }
    // The painter must release the image before its pixels and format are changed.
    painter.end();
    PremultiplyPass(image);
    return image;
}

} // namespace tavrin
