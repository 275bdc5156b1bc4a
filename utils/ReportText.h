#pragma once
// The texts a run writes for each file, character for character. Lines inside one text are
// separated by CR LF; each text becomes one paragraph of the report.

#include <QString>

#include <cstdint>

namespace tavrin {

class TFile;

// The option boxes of the window as one snapshot; constant while a run is active.
struct TReportOptions {
    bool Path = true;
    bool Size = true;
    bool Ver = true;
    bool Time = true;
    bool MD5 = true;
    bool SHA1 = true;
    bool SHA256 = true;
    bool SHA512 = true;
    bool CRC32 = true;
    bool Upcase = false;
    bool CalcTime = false;

    bool AnyAlgorithm() const { return MD5 || SHA1 || SHA256 || SHA512 || CRC32; }
};

inline constexpr char16_t CRLF[] = u"\r\n";

// "文件名称: " with the whole path, or with what follows its last '/' when `fullPath` is false.
QString FileNameLine(const QString& path, bool fullPath);
// "文件大小: 976 KB (1,000,000 字节)".
QString FileSizeLine(std::int64_t size);
// "文件版本: a.b.c.d" from a PE file's fixed version, read through the open file; empty for any
// other file.
QString FileVersionLine(const TFile& file);
// "修改时间: 2023年05月17日，09:41:07" in local time; empty when the time cannot be read.
QString FileTimeLine(const TFile& file);
// " (0.80 MB/s)": millions of bytes per second; empty up to 1000 ms.
QString SpeedText(std::int64_t size, std::int64_t elapsedMs);

// The byte count grouped in threes with the regional thousands separator.
QString GroupedNumber(std::int64_t value);
// A value with exactly two decimals and the regional decimal separator, without grouping.
QString FixedTwo(double value);

// Name line, then the size, version and time lines that are ticked and not empty; no final CR LF.
QString HeaderText(const QString& path, const TFile& file, std::int64_t size, const TReportOptions& options);
// Appends "LABEL: hex\r\n".
void AppendDigestLine(QString& text, const char* label, const QString& hex);
// Appends "计算时间: 1.25s (0.80 MB/s)\r\n".
void AppendTimeLine(QString& text, std::uint32_t elapsedMs, std::int64_t size);

QString OpenFailureText(const QString& path, int error);
QString SizeFailureText(const QString& path, int error);
// A read that failed in the middle of a file: the digests would cover only part of it.
QString ReadFailureText(const QString& path, int error);
// The read-failure text of a file whose size or modification time changed while it was read.
QString ChangedWhileReadText(const QString& path);
QString CancelText();

} // namespace tavrin
