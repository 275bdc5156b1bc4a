/*
 * Words the report: outcomes, checksum verdicts and compare results become translated text.
 * HeaderText gives a file's opening lines and OutcomeText what follows them, be it digests, a
 * failure or the cancel line. The labels come from one shared set of words, filled on first use
 * and replaced by ReloadReportWords, while the verdict sentences are looked up at each call.
 * Numbers and times take the regional separators, so words and separators both have to be in place
 * before text is made.
 */
#include "utils/ReportText.h"

#include "platform/ByteSize.h"
#include "platform/Regional.h"
#include "platform/SystemError.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>

#include <cstdio>
#include <ctime>

namespace tavrin {

namespace {

QString Crlf() {
    return QString::fromUtf16(CRLF);
}

// Gives two lines, the label with the path and then the reason, each with its own line end.
QString FailureText(const QString& label, const QString& path, const QString& reason) {
    return label + path + Crlf() + ReportWords().Reason + reason + Crlf();
}

QString FailureText(const QString& label, const QString& path, int error) {
    return FailureText(label, path, SystemErrorText(error));
}

// A file's size under 1 KB, both numbers the count of bytes: the language's plural forms choose
// the word. The seed's Chinese repeats the count; a translation may say it once.
constexpr char SmallSizeSource[] = "%n 字节 (%n 字节)";

// Works in two passes. MakeReportWords fills the whole set without a count, then the small sizes
// are looked up again with their count, which is what lets Qt pick a plural form. The second pass
// assigns by index and relies on the 1024 entries the first one made.
TReportWords TranslatedWords() {
    TReportWords w = MakeReportWords([](const char* source, const char* disambiguation) {
        return QCoreApplication::translate("ReportText", source, disambiguation);
    });
    // Looked up once per count here rather than per file in a run.
    for (int n = 0; n < 1024; ++n)
        //: A file's size under 1 KB: %n is the count of bytes.
        w.SmallSizes[n] = QCoreApplication::translate("ReportText", "%n 字节 (%n 字节)", nullptr, n);
    return w;
}

// The set is built at the first call, with the translator installed at that moment. One installed
// later shows only after ReloadReportWords.
TReportWords& Words() {
    static TReportWords words = TranslatedWords();
    return words;
}

// Appends `value` in decimal with at least `width` digits.
void AppendPadded(QString& text, int value, int width) {
    // Pads but never cuts: 7 at width 2 gives 07, and 2024 at width 2 stays 2024. The width must
    // stay below 16 for the text to fit.
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%0*d", width, value);
    text += QLatin1String(digits, n);
}

// Appends `pattern` with %1 to %9 replaced by `args` (a translation may reorder them).
void AppendPattern(QString& text, const QString& pattern, std::initializer_list<QStringView> args) {
    qsizetype from = 0;
    // A placeholder takes two characters, so the loop stops one short and a % at the very end is
    // ordinary text.
    for (qsizetype i = 0; i + 1 < pattern.size(); ++i) {
        const char16_t digit = pattern.at(i + 1).unicode();
        if (pattern.at(i) != QLatin1Char('%') || digit < u'1' || digit > u'9')
            continue;
        const auto n = static_cast<std::size_t>(digit - u'1');
        // A number without a value, such as %5 with four values, stays in the text as written.
        if (n >= args.size())
            continue;
        text += QStringView(pattern).sliced(from, i - from);
        text += args.begin()[n];
        // Both characters of the placeholder are skipped: i moves once here and once in the loop.
        from = i + 2;
        ++i;
    }
    text += QStringView(pattern).sliced(from);
}

} // namespace

// The lookup is a parameter, so the same source texts can be worded by another translator.
// QT_TRANSLATE_NOOP only marks a string for extraction and hands it on unchanged.
TReportWords MakeReportWords(const std::function<QString(const char*, const char*)>& translate) {
    const auto word = [&translate](const char* source) {
        QString text = translate(source, nullptr);
        // An empty translation falls back to the source text, so no label ends up blank.
        return text.isEmpty() ? QString::fromUtf8(source) : text;
    };
    TReportWords w;
    //: The label of the line with the file's path; keep the trailing space.
    w.Name = word(QT_TRANSLATE_NOOP("ReportText", "文件名称: "));
    w.Size = word(QT_TRANSLATE_NOOP("ReportText", "文件大小: "));
    //: After a byte count and a space: "976 字节", "(1,000,000 字节)".
    w.Bytes = word(QT_TRANSLATE_NOOP("ReportText", "字节"));
    w.Version = word(QT_TRANSLATE_NOOP("ReportText", "文件版本: "));
    w.Modified = word(QT_TRANSLATE_NOOP("ReportText", "修改时间: "));
    //: The modification date: %1 year, %2 month, %3 day (zero-padded digits), %4 the time of day.
    w.Date = word(QT_TRANSLATE_NOOP("ReportText", "%1年%2月%3日，%4"));
    w.HashTime = word(QT_TRANSLATE_NOOP("ReportText", "计算时间: "));
    w.Reason = word(QT_TRANSLATE_NOOP("ReportText", "错误原因: "));
    w.Changed = word(QT_TRANSLATE_NOOP("ReportText", "文件在读取过程中被修改"));
    w.OpenFailed = word(QT_TRANSLATE_NOOP("ReportText", "打开失败: "));
    w.SizeFailed = word(QT_TRANSLATE_NOOP("ReportText", "获取文件大小失败: "));
    w.ReadFailed = word(QT_TRANSLATE_NOOP("ReportText", "读取失败: "));
    w.Cancelled = word(QT_TRANSLATE_NOOP("ReportText", "取消操作！"));
    //: Starts the line of a checksum file's verdict found beside a file; keep the trailing space.
    w.Companion = word(QT_TRANSLATE_NOOP("ReportText", "校验文件: "));
    // Here the count simply replaces each %n, with no plural forms: 5 gives "5 字节 (5 字节)" from the
    // source text. FileSizeLine uses the size itself as the index, so the list must run from 0
    // without gaps.
    const QString small = word(SmallSizeSource);
    w.SmallSizes.reserve(1024);
    for (int n = 0; n < 1024; ++n)
        w.SmallSizes.append(QString(small).replace(QLatin1String("%n"), QString::number(n)));
    return w;
}

const TReportWords& ReportWords() {
    return Words();
}

// Assigns over the shared set: references from ReportWords stay valid, but the strings behind them
// change. No other thread may be reading them meanwhile.
void ReloadReportWords() {
    Words() = TranslatedWords();
}

QString FileNameLine(const QString& path, bool fullPath) {
    if (fullPath)
        return ReportWords().Name + path;
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole name.
    return ReportWords().Name + path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString GroupedNumber(std::int64_t value) {
    QString digits = QString::number(value);
    const QChar sep = RegionalSeparators().Thousand;
    // With a minus sign the digits start at 1, and the strict comparison below keeps a separator
    // from following the sign: -123 stays as it is.
    const qsizetype first = digits.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Working from the right leaves the positions still to come unchanged: 1234567 gets a
    // separator at 4 and then at 1, which gives 1,234,567 with a comma.
    for (qsizetype i = digits.size() - 3; i > first; i -= 3)
        digits.insert(i, sep);
    return digits;
}

// QString::number writes a point whatever the locale, so it can be found and replaced. An infinite
// value has no point, hence the test.
QString FixedTwo(double value) {
    QString text = QString::number(value, 'f', 2);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text[dot] = RegionalSeparators().Decimal;
    return text;
}

QString FileSizeLine(std::int64_t size) {
    const TReportWords& w = ReportWords();
    // Sizes 0 to 1023 come ready-made from the list. A negative size must not become an index, so
    // it takes the long form, as 1024 and up do.
    if (size >= 0 && size < w.SmallSizes.size())
        return w.Size + w.SmallSizes.at(static_cast<qsizetype>(size));
    // The exact count follows in brackets, grouped, as in (1,048,576 字节).
    return w.Size + StrFormatByteSize(size, w.Bytes) + QStringLiteral(" (") + GroupedNumber(size) +
           QLatin1Char(' ') + w.Bytes + QLatin1Char(')');
}

QString FileVersionLine(const TFileVersion& v) {
    return ReportWords().Version + QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

// Gives local time, unlike the UTC text of the JSON line. A time that cannot be converted gives an
// empty string, which HeaderText leaves out.
QString FileTimeLine(std::time_t time) {
    struct tm local {};
    if (!::localtime_r(&time, &local))
        return {};
    const QChar sep = RegionalSeparators().Time;
    QString year, month, day, clock;
    // The tm fields count years from 1900 and months from 0: 124 and 0 mean January 2024.
    AppendPadded(year, local.tm_year + 1900, 4);
    AppendPadded(month, local.tm_mon + 1, 2);
    AppendPadded(day, local.tm_mday, 2);
    AppendPadded(clock, local.tm_hour, 2);
    clock += sep;
    AppendPadded(clock, local.tm_min, 2);
    clock += sep;
    AppendPadded(clock, local.tm_sec, 2);
    const TReportWords& w = ReportWords();
    QString line;
    line.reserve(40);
    line += w.Modified;
    // The translated pattern sets the order of the parts, not this list, whose places are fixed as
    // %1 to %4.
    AppendPattern(line, w.Date, {year, month, day, clock});
    return line;
}

QString SpeedText(std::int64_t size, std::int64_t elapsedMs) {
    // A run of up to one second shows no speed, which also keeps zero out of the division below.
    if (elapsedMs <= 1000)
        return {};
    // Bytes per millisecond over 1000 are millions of bytes per second: 300,000,000 bytes in 2000
    // ms give 150.00.
    const double mbPerSecond = static_cast<double>(size) / static_cast<double>(elapsedMs) / 1000.0;
    return QStringLiteral(" (") + FixedTwo(mbPerSecond) + QStringLiteral(" MB/s)");
}

QString HeaderText(const TFileOutcome& file, const TReportOptions& options) {
    QString text = FileNameLine(file.Path, options.Path);
    // The line break goes in front of each added line, so the header ends without one, and an
    // empty line adds no break either.
    const auto add = [&text](const QString& line) {
        if (!line.isEmpty())
            text += Crlf() + line;
    };
    if (options.Size)
        add(FileSizeLine(file.Size));
    if (options.Ver && file.Version)
        add(FileVersionLine(*file.Version));
    if (options.Time && file.ModificationTime)
        add(FileTimeLine(*file.ModificationTime));
    return text;
}

// Opened and NotHashed have no text beyond the header, so they give an empty string. Failures and
// cancelling return their own text, and only Hashed goes on to the digests.
QString OutcomeText(const TFileOutcome& outcome, const TReportOptions& options) {
    switch (outcome.Kind) {
    case TFileOutcome::Opened:
    case TFileOutcome::NotHashed:
        return {};
    case TFileOutcome::OpenFailed:
        return OpenFailureText(outcome.Path, outcome.Error);
    case TFileOutcome::SizeFailed:
        return SizeFailureText(outcome.Path, outcome.Error);
    case TFileOutcome::ReadFailed:
        return ReadFailureText(outcome.Path, outcome.Error);
    case TFileOutcome::Changed:
        return ChangedWhileReadText(outcome.Path);
    case TFileOutcome::Cancelled:
        return CancelText();
    case TFileOutcome::Hashed:
        break;
    }
    QString text;
    text.reserve(320);
    // The options choose the lines, not outcome.Computed, so Calc has to match the selection the
    // run hashed with.
    for (int a = 0; a < AlgorithmCount; ++a)
        if (options.Calc[a])
            AppendDigestLine(text, Algorithms[a].Label, outcome.Digests[a].Hex(options.Upcase));
    if (options.CalcTime)
        AppendTimeLine(text, outcome.ElapsedMs, outcome.Size);
    return text;
}

// Gives the bare reason without label or path, for the JSON line's own key. Kinds that are not
// failures give an empty string.
QString FailureReason(const TFileOutcome& outcome) {
    switch (outcome.Kind) {
    case TFileOutcome::OpenFailed:
    case TFileOutcome::SizeFailed:
    case TFileOutcome::ReadFailed:
        return SystemErrorText(outcome.Error);
    case TFileOutcome::Changed:
        return ReportWords().Changed;
    default:
        return {};
    }
}

void AppendDigestLine(QString& text, std::string_view label, const QString& hex) {
    text += QLatin1StringView(label.data(), static_cast<qsizetype>(label.size())) + QStringLiteral(": ") +
            hex + Crlf();
}

// The time is in seconds with two decimals, and SpeedText adds its part only past one second: 2500
// ms for 5,000,000 bytes gives "2.50s (2.00 MB/s)" with a point as separator.
void AppendTimeLine(QString& text, std::uint32_t elapsedMs, std::int64_t size) {
    text += ReportWords().HashTime + FixedTwo(elapsedMs / 1000.0) + QLatin1Char('s') +
            SpeedText(size, elapsedMs) + Crlf();
}

QString OpenFailureText(const QString& path, int error) {
    return FailureText(ReportWords().OpenFailed, path, error);
}

QString SizeFailureText(const QString& path, int error) {
    return FailureText(ReportWords().SizeFailed, path, error);
}

QString ReadFailureText(const QString& path, int error) {
    return FailureText(ReportWords().ReadFailed, path, error);
}

// Shares the label of a read failure, but the reason comes from the report's words because there
// is no errno value to look up.
QString ChangedWhileReadText(const QString& path) {
    return FailureText(ReportWords().ReadFailed, path, ReportWords().Changed);
}

QString CancelText() {
    return ReportWords().Cancelled + Crlf();
}

namespace {
// The index is not checked, so it must be a valid entry of the table.
QString AlgorithmLabel(int algorithm) {
    const std::string_view label = Algorithms[static_cast<std::size_t>(algorithm)].Label;
    return QLatin1StringView(label.data(), static_cast<qsizetype>(label.size()));
}
} // namespace

// Writes one line per verdict in the order given, each with its line end; an empty list gives an
// empty string.
QString CompanionText(const std::vector<TCompanionVerdict>& verdicts) {
    QString text;
    for (const TCompanionVerdict& v : verdicts) {
        // The label starts every such line, so that a saved report read back by --check skips them.
        text += ReportWords().Companion;
        switch (v.Kind) {
        case TCompanionVerdict::Matches:
            // Both values go into a single arg call, which replaces them in one pass. With chained
            // calls, a file name containing %2 would be taken for a placeholder.
            text += QCoreApplication::translate("ReportText", "%1 中的 %2 一致")
                        .arg(v.FileName, AlgorithmLabel(v.Algorithm));
            break;
        case TCompanionVerdict::Differs:
            text += QCoreApplication::translate("ReportText", "%1 中的 %2 不一致！")
                        .arg(v.FileName, AlgorithmLabel(v.Algorithm));
            break;
        case TCompanionVerdict::NotComputed:
            text += QCoreApplication::translate("ReportText", "%1 中的 %2 未计算（该算法未选中）")
                        .arg(v.FileName, AlgorithmLabel(v.Algorithm));
            break;
        case TCompanionVerdict::NotAFile:
            text += QCoreApplication::translate("ReportText", "%1 不是普通文件，未读取").arg(v.FileName);
            break;
        case TCompanionVerdict::Unreadable:
            text += QCoreApplication::translate("ReportText", "%1 无法读取: %2")
                        .arg(v.FileName, SystemErrorText(v.Error));
            break;
        case TCompanionVerdict::Signature:
            // Nothing is translated here, since Note arrives already worded.
            text += QStringLiteral("%1: %2").arg(v.FileName, v.Note);
            break;
        }
        text += Crlf();
    }
    return text;
}

QString CompanionFailuresText(std::int64_t count) {
    // Qt's plural lookup takes an int, so a larger count is capped at INT_MAX rather than turned
    // into some other number.
    const int n = static_cast<int>(std::min<std::int64_t>(count, INT_MAX));
    return ReportWords().Companion +
           QCoreApplication::translate("ReportText", "本次共有 %n 项不一致！", nullptr, n);
}

// Gives a single sentence without a line end. Others leaves out the named file, so three files
// sharing the digest make it 2, and 0 selects the shorter sentence.
QString CompareVerdictText(const TCompareVerdict& v) {
    switch (v.Kind) {
    case TCompareVerdict::Found:
        if (v.Others > 0)
            return QCoreApplication::translate("ReportText", "✔ 一致: %1 的 %2（另有 %3 个文件）")
                .arg(v.Name, AlgorithmLabel(v.Algorithm), QString::number(v.Others));
        return QCoreApplication::translate("ReportText", "✔ 一致: %1 的 %2")
            .arg(v.Name, AlgorithmLabel(v.Algorithm));
    case TCompareVerdict::NotFound:
        return QCoreApplication::translate("ReportText", "✘ 没有文件的 %1 是这个值")
            .arg(AlgorithmLabel(v.Algorithm));
    case TCompareVerdict::NoAlgorithm:
        return QCoreApplication::translate("ReportText", "✘ 选中的算法没有 %1 位的值").arg(v.HexDigits);
    }
    // Reached only when Kind holds none of the named values.
    return {};
}

} // namespace tavrin
