/*
 * Turns counts of files and bytes and the time elapsed into the caption's text and a percentage.
 * Text builds on Size and Duration and adds figures as they become known: files, then bytes, then
 * the rate, then the time left. Nothing is kept between calls, so the rate is the average since
 * the start.
 */
#include "mainwindow/ProgressCaption.h"

#include "platform/ByteSize.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

QString TProgressCaption::Size(std::int64_t bytes) {
    return StrFormatByteSize(std::max<std::int64_t>(bytes, 0), tr("字节"));
}

QString TProgressCaption::Duration(double seconds) {
    // The clamp comes before the cast, as converting a double too large for the integer is
    // undefined.
    const auto total = static_cast<std::int64_t>(std::ceil(std::clamp(seconds, 0.0, 1e12)));
    // 3723 seconds give 1, 62 % 60 = 2 and 3, written "1:02:03".
    const std::int64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

std::optional<std::int64_t> TProgressCaption::ByteShare(std::int64_t bytesDone, std::int64_t bytesListed) {
    if (bytesListed <= 0)
        return std::nullopt;
    if (bytesDone >= bytesListed)
        return 100;
    // Nearest, as the bar's position; 100 only when all is read.
    const double share =
        100.0 * static_cast<double>(std::max<std::int64_t>(bytesDone, 0)) / static_cast<double>(bytesListed);
    // 999 of 1000 bytes is 99.9, which rounds to 100 and is held at 99.
    return std::min<std::int64_t>(std::llround(share), 99);
}

QString TProgressCaption::Text(std::int64_t done, std::int64_t listed, std::int64_t bytesDone,
                               std::int64_t bytesListed, double seconds) {
    const QString files = QStringLiteral("%1/%2").arg(done).arg(listed);
    if (bytesListed <= 0)
        return files;
    const QString bytes = Size(bytesDone), all = Size(bytesListed);
    if (seconds < EstimateAfterSeconds || bytesDone <= 0)
        return tr("%1  %2 / %3").arg(files, bytes, all);
    // Both values are above zero here, so the rate is too, and dividing by it below is sound.
    const double rate = static_cast<double>(bytesDone) / seconds;
    const QString perSecond = Size(static_cast<std::int64_t>(rate));
    if (bytesDone >= bytesListed)
        return tr("%1  %2 / %3  %4/秒").arg(files, bytes, all, perSecond);
    return tr("%1  %2 / %3  %4/秒  剩余 %5")
        .arg(files, bytes, all, perSecond, Duration(static_cast<double>(bytesListed - bytesDone) / rate));
}

} // namespace tavrin
