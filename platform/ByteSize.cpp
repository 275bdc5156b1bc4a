/*
 * Turns a byte count into short text by picking the largest unit, up to EB, that keeps the value
 * at one or more, then cutting it to three or four digits with integer division.
 */
#include "platform/ByteSize.h"

#include "platform/Regional.h"

namespace tavrin {

namespace {
__extension__ typedef unsigned __int128 TUInt128;
}

QString StrFormatByteSize(qint64 size, QStringView bytesWord) {
    if (size < 1024) {
        QString text = QString::number(size);
        text += QLatin1Char(' ');
        text += bytesWord;
        return text;
    }
    static constexpr const char16_t* Units[] = {u"KB", u"MB", u"GB", u"TB", u"PB", u"EB"};
    // 128 bits because the count times 100 leaves 64 bits for sizes in the upper petabytes.
    const auto bytes = static_cast<TUInt128>(size);
    int unit = 0;
    TUInt128 scale = 1024;
    while (unit < 5 && bytes >= scale * 1024) {
        scale *= 1024;
        ++unit;
    }
    // Hundredths of the unit, truncated; integer arithmetic so no value rounds up a digit.
    const auto hundredths = static_cast<quint64>(bytes * 100 / scale);
    const quint64 whole = hundredths / 100;
    QString text;
    const QChar dec = RegionalSeparators().Decimal;
    // 16000000 bytes give 1525 hundredths of a MB, so "15.2". From 100 on no decimal is shown, and
    // 1023 keeps four digits.
    if (whole >= 100) {
        text = QString::number(whole);
    } else if (whole >= 10) {
        text = QString::number(whole) + dec + QString::number(hundredths / 10 % 10);
    } else {
        // Padding keeps the zero: 1077 bytes are 105 hundredths, "1.05" and not "1.5".
        text = QString::number(whole) + dec +
               QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    }
    return text + QLatin1Char(' ') + QString::fromUtf16(Units[unit]);
}

} // namespace tavrin
