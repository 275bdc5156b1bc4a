#pragma once
// The report's wording, in one place: the texts of each entry's outcome, character for character.
// Lines inside one text are separated by CR LF; each text goes on lines of its own in the report.

#include "hashlib/Algorithms.h"
#include "utils/CompanionVerdict.h"
#include "utils/FileOutcome.h"

#include <QString>

#include <array>
#include <cstdint>
#include <ctime>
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
};

inline constexpr char16_t CRLF[] = u"\r\n";

// "文件名称: " with the whole path, or with what follows its last '/' when `fullPath` is false.
QString FileNameLine(const QString& path, bool fullPath);
// "文件大小: 976 KB (1,000,000 字节)".
QString FileSizeLine(std::int64_t size);
// "文件版本: a.b.c.d" from a PE file's fixed version.
QString FileVersionLine(const TFileVersion& version);
// "修改时间: 2023年05月17日，09:41:07" in local time; empty when the time cannot be converted.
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
// The compare box's verdict, led by a symbol so that it does not rest on colour alone.
QString CompareVerdictText(const TCompareVerdict& verdict);

} // namespace tavrin
