#pragma once
// Text files as a user's tools expect them: in the locale's encoding, written whole or not at all.

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

#include <ctime>
#include <optional>
#include <string>

namespace tavrin {

// `text` in the encoding of the user's locale, without a byte-order mark. Characters the
// encoding lacks (in UTF-8: the stand-ins for name bytes that were not UTF-8) become '?'.
QByteArray EncodeForLocale(const QString& text);

// The same, piece by piece: the pieces' encodings, joined, are the encoding of the joined text
// (a surrogate pair split between two pieces included). For texts too large to copy at once.
class TLocaleEncoder {
public:
    TLocaleEncoder();
    QByteArray Encode(QStringView piece);
    // What is left after the last piece: a lone high surrogate that ended it.
    QByteArray Finish();

private:
    enum class TKind { Utf8, Codec, Fallback } Kind_;
    QStringEncoder Encoder_;
    char16_t Held_ = 0; // a high surrogate that ended the last piece
};

// Whether the file at `path` may be replaced: true when nothing is there yet or it is a regular
// file we may write to. A folder (EISDIR), anything else that is not a regular file (EINVAL) and a
// read-only file (EACCES, also when no write bit is set at all) are refused, with `error`.
bool MayReplaceFile(const QString& path, int& error);

// Replaces the file at `path` with `data`: written to a temporary file in the same folder, flushed,
// then renamed over the old one, so a failure at any point leaves the old content whole. Refused
// as `MayReplaceFile` says. False with `error` (an errno value) on failure.
bool WriteFileAtomically(const QString& path, const QByteArray& data, int& error);

// WriteFileAtomically in steps, for data that comes in pieces: Begin checks and creates the
// temporary file, Write appends, Commit flushes and renames. A path that is a symbolic link is
// written through: the file it leads to is replaced (in that file's folder) and the link stays. Until Commit
// succeeds the old file stays as it was; a replacer destroyed before removes its temporary file. Errors are
// errno values.
class TFileReplacer {
public:
    TFileReplacer() = default;
    ~TFileReplacer();
    TFileReplacer(const TFileReplacer&) = delete;
    TFileReplacer& operator=(const TFileReplacer&) = delete;
    bool Begin(const QString& path, int& error);
    bool Write(const char* data, std::size_t size, int& error);
    bool Commit(int& error);
    // The modification time the file gets instead of the moment it was written (set before
    // Commit).
    void SetModificationTime(const timespec& time) { Modified_ = time; }

private:
    std::string Target_, Temp_;
    std::optional<timespec> Modified_;
    int Fd_ = -1;
    void Abandon();
};

} // namespace tavrin
