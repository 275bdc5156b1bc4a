#include "ReportText.h"

#include "ByteSize.h"
#include "FileIo.h"
#include "Regional.h"
#include "SystemError.h"
#include "VersionInfo.h"

#include <cstdio>
#include <ctime>

namespace tavrin {

namespace {

QString Crlf() {
    return QString::fromUtf16(CRLF);
}

QString FailureText(const QString& label, const QString& path, const QString& reason) {
    return label + path + Crlf() + QStringLiteral("错误原因: ") + reason + Crlf();
}

QString FailureText(const QString& label, const QString& path, int error) {
    return FailureText(label, path, SystemErrorText(error));
}

// Appends `value` in decimal with at least `width` digits.
void AppendPadded(QString& text, int value, int width) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%0*d", width, value);
    text += QLatin1String(digits, n);
}

} // namespace

QString FileNameLine(const QString& path, bool fullPath) {
    if (fullPath)
        return QStringLiteral("文件名称: ") + path;
    return QStringLiteral("文件名称: ") + path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString GroupedNumber(std::int64_t value) {
    QString digits = QString::number(value);
    const QChar sep = RegionalSeparators().Thousand;
    const qsizetype first = digits.startsWith(QLatin1Char('-')) ? 1 : 0;
    for (qsizetype i = digits.size() - 3; i > first; i -= 3)
        digits.insert(i, sep);
    return digits;
}

QString FixedTwo(double value) {
    QString text = QString::number(value, 'f', 2);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text[dot] = RegionalSeparators().Decimal;
    return text;
}

QString FileSizeLine(std::int64_t size) {
    return QStringLiteral("文件大小: ") + StrFormatByteSize(size) + QStringLiteral(" (") +
           GroupedNumber(size) + QStringLiteral(" 字节)");
}

QString FileVersionLine(const TFile& file) {
    std::int64_t size = 0;
    int error = 0;
    if (!file.IsOpen() || !file.IsRegular() || !file.Size(size, error))
        return {};
    const auto version = ReadFileVersion(file.Handle(), static_cast<std::uint64_t>(size));
    if (!version)
        return {};
    const auto& v = *version;
    return QStringLiteral("文件版本: %1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

QString FileTimeLine(const TFile& file) {
    const std::time_t seconds = file.ModificationTime();
    struct tm local {};
    if (!file.IsOpen() || !::localtime_r(&seconds, &local))
        return {};
    const QChar sep = RegionalSeparators().Time;
    QString line;
    line.reserve(32);
    line += QStringLiteral("修改时间: ");
    AppendPadded(line, local.tm_year + 1900, 4);
    line += QChar(u'年');
    AppendPadded(line, local.tm_mon + 1, 2);
    line += QChar(u'月');
    AppendPadded(line, local.tm_mday, 2);
    line += QStringLiteral("日，");
    AppendPadded(line, local.tm_hour, 2);
    line += sep;
    AppendPadded(line, local.tm_min, 2);
    line += sep;
    AppendPadded(line, local.tm_sec, 2);
    return line;
}

QString SpeedText(std::int64_t size, std::int64_t elapsedMs) {
    if (elapsedMs <= 1000)
        return {};
    const double mbPerSecond = static_cast<double>(size) / static_cast<double>(elapsedMs) / 1000.0;
    return QStringLiteral(" (") + FixedTwo(mbPerSecond) + QStringLiteral(" MB/s)");
}

QString HeaderText(const QString& path, const TFile& file, std::int64_t size, const TReportOptions& options) {
    QString text = FileNameLine(path, options.Path);
    const auto add = [&text](const QString& line) {
        if (!line.isEmpty())
            text += Crlf() + line;
    };
    if (options.Size)
        add(FileSizeLine(size));
    if (options.Ver)
        add(FileVersionLine(file));
    if (options.Time)
        add(FileTimeLine(file));
    return text;
}

void AppendDigestLine(QString& text, const char* label, const QString& hex) {
    text += QLatin1String(label) + QStringLiteral(": ") + hex + Crlf();
}

void AppendTimeLine(QString& text, std::uint32_t elapsedMs, std::int64_t size) {
    text += QStringLiteral("计算时间: ") + FixedTwo(elapsedMs / 1000.0) + QLatin1Char('s') +
            SpeedText(size, elapsedMs) + Crlf();
}

QString OpenFailureText(const QString& path, int error) {
    return FailureText(QStringLiteral("打开失败: "), path, error);
}

QString SizeFailureText(const QString& path, int error) {
    return FailureText(QStringLiteral("获取文件大小失败: "), path, error);
}

QString ReadFailureText(const QString& path, int error) {
    return FailureText(QStringLiteral("读取失败: "), path, error);
}

QString ChangedWhileReadText(const QString& path) {
    return FailureText(QStringLiteral("读取失败: "), path, QStringLiteral("文件在读取过程中被修改"));
}

QString CancelText() {
    return QStringLiteral("取消操作！") + Crlf();
}

} // namespace tavrin
