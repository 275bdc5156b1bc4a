#pragma once
// The report's wording, in one place: the texts of each entry's outcome, character for character.
// Lines inside one text are separated by CR LF; each text goes on lines of its own in the report.

#include "hashlib/Algorithms.h"
#include "utils/CompanionVerdict.h"
#include "utils/FileOutcome.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string_view>
#include <vector>

namespace tavrin {

// The option boxes of the window as one snapshot; constant while a run is active.
struct TReportOptions {
    bool Path = true;
    bool Size = true;
    bool Ver = true;
    bool Time = true;
    // The algorithm boxes, in the table's order.
    std::array<bool, AlgorithmCount> Calc = {true, true, true, true, true};
    bool Upcase = false;
    bool CalcTime = false;

    bool AnyAlgorithm() const {
        for (bool selected : Calc)
            if (selected)
                return true;
        return false;
    }
    // Bit a set when algorithm a is selected.
    unsigned AlgorithmMask() const {
        unsigned mask = 0;
        for (int a = 0; a < AlgorithmCount; ++a)
            if (Calc[a])
                mask |= 1u << a;
        return mask;
    }
    // Only the digests of `mask` (bit a for algorithm a), none of the header's facts.
    static TReportOptions DigestsOnly(unsigned mask) {
        TReportOptions options;
        options.Size = options.Ver = options.Time = options.CalcTime = options.Upcase = false;
        for (int a = 0; a < AlgorithmCount; ++a)
            options.Calc[static_cast<std::size_t>(a)] = (mask >> a & 1u) != 0;
        return options;
    }
};

inline constexpr char16_t CRLF[] = u"\r\n";

// The report's words in one language, looked up once: a report is written a line at a time, often
// a million times over. Labels end with their separator (": ").
struct TReportWords {
    QString Name;       // "文件名称: "
    QString Size;       // "文件大小: "
    QString Bytes;      // "字节", after a count and a space
    QString Version;    // "文件版本: "
    QString Modified;   // "修改时间: "
    QString Date;       // "%1年%2月%3日，%4": year, month, day, then the time
    QString HashTime;   // "计算时间: "
    QString Reason;     // "错误原因: "
    QString Changed;    // the reason for a file that changed while it was read
    QString OpenFailed; // "打开失败: "
    QString SizeFailed; // "获取文件大小失败: "
    QString ReadFailed; // "读取失败: "
    QString Cancelled;  // "取消操作！"
    QString Companion;  // "校验文件: ", the start of a checksum file's verdict
    // The size of a file under 1 KB, by its count of bytes: "3 字节 (3 字节)", "1 byte", "3 bytes",
    // the language's plural forms.
    QStringList SmallSizes;
};

// The words through `translate(source, disambiguation)`, the texts of context "ReportText"; a
// text it gives empty keeps its source.
TReportWords MakeReportWords(const std::function<QString(const char*, const char*)>& translate);
// The words of the installed language (QCoreApplication's translators).
const TReportWords& ReportWords();
// Looks them up again after the language changed; not while a run is active.
void ReloadReportWords();

// "文件名称: " with the whole path, or with what follows its last '/' when `fullPath` is false.
QString FileNameLine(const QString& path, bool fullPath);
// "文件大小: 976 KB (1,000,000 字节)".
QString FileSizeLine(std::int64_t size);
// "文件版本: a.b.c.d" from a PE file's fixed version.
QString FileVersionLine(const TFileVersion& version);
// "修改时间: 2023年05月17日，09:41:07" in local time ("Modified: 2023-05-17 09:41:07" in English);
// empty when the time cannot be converted.
QString FileTimeLine(std::time_t time);
// " (0.80 MB/s)": millions of bytes per second; empty up to 1000 ms.
QString SpeedText(std::int64_t size, std::int64_t elapsedMs);

// The byte count grouped in threes with the regional thousands separator.
QString GroupedNumber(std::int64_t value);
// A value with exactly two decimals and the regional decimal separator, without grouping.
QString FixedTwo(double value);

// The header of an opened file: the name line, then the size, version and time lines that are
// ticked and known; no final CR LF.
QString HeaderText(const TFileOutcome& file, const TReportOptions& options);
// The text that ends an entry: the digest lines of the selected algorithms and the time line when
// ticked, or the failure text, or the cancellation text; empty when there is none (no algorithm
// selected). Every such text ends with CR LF.
QString OutcomeText(const TFileOutcome& outcome, const TReportOptions& options);
// The failure's reason in the system's words, or the report's own for a changed file; empty for an
// outcome that is no failure.
QString FailureReason(const TFileOutcome& outcome);

// Appends "LABEL: hex\r\n".
void AppendDigestLine(QString& text, std::string_view label, const QString& hex);
// Appends "计算时间: 1.25s (0.80 MB/s)\r\n".
void AppendTimeLine(QString& text, std::uint32_t elapsedMs, std::int64_t size);

QString OpenFailureText(const QString& path, int error);
QString SizeFailureText(const QString& path, int error);
// A read that failed in the middle of a file: the digests would cover only part of it.
QString ReadFailureText(const QString& path, int error);
// The read-failure text of a file whose size or modification time changed while it was read.
QString ChangedWhileReadText(const QString& path);
QString CancelText();

// The verdicts of the checksum files beside a file, one line each ("校验文件: ..."), to follow its
// digest text; empty when there is none.
QString CompanionText(const std::vector<TCompanionVerdict>& verdicts);
// The line at the end of a run that counts the checksum files' verdicts of "does not match"; it
// starts as each verdict does.
QString CompanionFailuresText(std::int64_t count);
// The compare box's verdict, led by a symbol so that it does not rest on colour alone.
QString CompareVerdictText(const TCompareVerdict& verdict);

} // namespace tavrin
