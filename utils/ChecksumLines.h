#pragma once
// Checksum files read back for verification: the lines of coreutils (plain and BSD-tagged), SFV,
// and our own report as the window saves it or tavrin-cli prints it. Also the BSD-tagged lines
// that tavrin-cli --tag writes.

#include "hashlib/Algorithms.h"
#include "hashlib/HashLib.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringDecoder>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tavrin {

// The longest line read; a longer one is improperly formatted and is skipped without being kept.
// Room for a name far past PATH_MAX, escaped (twice its bytes), with its tag and digest.
inline constexpr qsizetype MaxChecksumLine = 65536;

// Where an entry came from, so that a manifest is written back in the form it was read.
enum class TEntryFormat : std::uint8_t {
    Untagged, // "hex  NAME"
    Tagged,   // "MD5 (NAME) = hex"
    Sfv,      // "NAME crc32"
    Report,   // a report block
    Json,     // a tavrin-cli --json line
    Hashdeep, // a line of a HASHDEEP-1.0 file
};

// An entry's modification time when its list gives none.
inline constexpr std::int64_t NoTime = INT64_MIN;

struct TChecksumEntry {
    // The name's bytes, unescaped. Like coreutils, a name ends at its first NUL (no path holds
    // one); an escaped name holding a NUL makes the line improperly formatted.
    QByteArray Name;
    int Line = 0; // the entry's line (a report block's name line), counted from 1
    // The expected digests, in the table's order; empty where the entry gives none.
    std::array<TDigestValue, AlgorithmCount> Digests;
    // The file's size and modification time (seconds since 1970, UTC) when the list gives them:
    // a report's size and time lines, a JSON line's "size" and "mtime", hashdeep's size column.
    std::int64_t Size = -1;
    std::int64_t Time = NoTime;
    // A local time the clocks passed twice (the hour repeated when summer time ends) reads as two
    // instants: Time is one, this the other; NoTime for any other time.
    std::int64_t OtherTime = NoTime;
    TEntryFormat Format = TEntryFormat::Untagged;
    // Bit i set when Digests[i] is given.
    unsigned AlgorithmMask() const;
};

// Reads a checksum file as it comes, a piece at a time, without holding more than the line being
// read. Formats may be mixed, line by line; tavrin-cli --json lines and hashdeep's HASHDEEP-1.0
// lines (after their header) are read too. Report lines are recognised by their labels in UTF-8
// (their names taken as bytes: tavrin-cli prints names that are not UTF-8 as they are) or in
// GB18030 (their names decoded). Labels of ASCII alone are the same in any encoding: a name after
// one that is no UTF-8 is decoded in the encoding of the session reading it, when that is a
// legacy one (a report saved in a Latin-1 session), and taken as bytes otherwise. The names of
// the other formats are bytes.
class TChecksumReader {
public:
    using TEntryFound = std::function<void(const TChecksumEntry&)>;
    using TMalformedFound = std::function<void(int line)>;

    // `preferred` (bit a for algorithm a) decides what an untagged line stands for: the preferred
    // algorithm of its length, else the first of the table (see UntaggedAlgorithm).
    TChecksumReader(TEntryFound entry, TMalformedFound malformed, unsigned preferred = 0);

    // The next bytes of the file: every line they complete is handed on before it returns.
    void Feed(QByteArrayView bytes);
    // The end of the file: its last line, if it has no line feed, and an open report block.
    void Finish();

private:
    void TakeLine(QByteArrayView line);
    bool TakeReportLine(QByteArrayView line, bool& malformed);
    void CloseBlock();
    bool ParseUntagged(QByteArrayView line, TChecksumEntry& entry);
    bool ParseHashdeep(QByteArrayView line, TChecksumEntry& entry);

    TEntryFound Entry_;
    TMalformedFound Malformed_;
    unsigned Preferred_ = 0;
    QByteArray Pending_;    // the start of a line that the next piece continues
    bool Skipping_ = false; // the line is over MaxChecksumLine: dropped up to its line feed
    int Line_ = 0;
    // coreutils' rule for "HEX NAME" (one space): once a list has used it, a name after two spaces
    // keeps the second one; once it has used two, one space is improperly formatted.
    enum { Unknown, TwoSpaces, OneSpace } Separator_ = Unknown;
    QStringDecoder Legacy_;
    QStringDecoder Session_; // the session's legacy encoding; invalid in a UTF-8 session
    bool BlockOpen_ = false;
    TChecksumEntry Block_;
    // The columns of a HASHDEEP-1.0 file after its "%%%% size,..." line: an algorithm, or -1 for
    // one we do not compute; the size first and the name last are implied.
    QList<int> HashdeepColumns_;
};

struct TChecksumList {
    QList<TChecksumEntry> Entries;
    QList<int> MalformedLines; // lines that fit no format, counted from 1
};

// The algorithm an untagged digest of `digits` hex digits stands for: the first of `preferred` (bit
// a for algorithm a) of that length, else the first of the table (64 digits are SHA-256 as
// sha256sum -c takes them, 32 MD5, 128 SHA-512, 16 XXH64 as xxhsum -c takes them); -1 for none.
int UntaggedAlgorithm(qsizetype digits, unsigned preferred);

// The algorithm a checksum file's name stands for, as a mask for `preferred` above; 0 when it
// names none. Its last component, in any case: "B3SUMS", "B2SUMS", "LABELSUMS" ("SHA3-256SUMS",
// "SHA384SUMS"), or a suffix ".b3", ".b2", ".LABEL", ".LABELsum" or ".LABELsums" (".sha384",
// ".sha3-256", ".xxh128"), LABEL being an algorithm's tag.
unsigned AlgorithmsNamedBy(QByteArrayView fileName);

// One digest as a person pastes it: bare hex of a digest's length (the algorithm from it and
// `preferred`, as for an untagged line), or one line of a checksum file of any format above.
// Blanks around it are ignored; false for anything else.
bool ParseChecksumText(QByteArrayView text, TChecksumEntry& entry, unsigned preferred = 0);

// The whole file through a TChecksumReader.
TChecksumList ParseChecksumFile(QByteArrayView data);

// Reads the open file `fd` to its end into `reader`, a piece at a time, and finishes it. False with
// an errno value when a read fails, or EFBIG once more than `limit` bytes came. `piece` sees each
// piece before the reader does; when it answers false the reading stops there, the reader
// unfinished, and the call returns true.
bool FeedChecksumReader(int fd, qint64 limit, TChecksumReader& reader, int& error,
                        const std::function<bool(QByteArrayView)>& piece = {});

// A name the way coreutils writes it: true when it holds a backslash, line feed or carriage
// return, which are then written as \\, \n and \r (the line gets a leading backslash).
bool EscapeName(QByteArrayView name, QByteArray& out);

// "MD5 (NAME) = hex\n", with the leading backslash and escapes when the name needs them.
QByteArray TagLine(int algorithm, QByteArrayView name, const TDigestValue& digest);
// The hashdeep name of an algorithm ("md5", "sha1", "sha256"); empty for one hashdeep lacks.
QByteArrayView HashdeepColumn(int algorithm);
// The two header lines of a HASHDEEP-1.0 file whose columns are the algorithms of `mask` in the
// table's order, with the comment lines hashdeep writes after them.
QByteArray HashdeepHeader(unsigned mask, QByteArrayView invokedFrom, QByteArrayView command);
// "size,hex,...,NAME\n"; empty when the name holds a line feed, which the format cannot carry.
QByteArray HashdeepLine(unsigned mask, std::int64_t size, QByteArrayView name,
                        const std::array<TDigestValue, AlgorithmCount>& digests);

// "hex  NAME\n" as sha256sum writes it, with the leading backslash and escapes when the name needs them.
QByteArray UntaggedLine(QByteArrayView name, const TDigestValue& digest);

// For each of `count` paths (`path` gives the i-th), the file it names, numbered from 0 in the
// order the files first appear: paths that name the same file (the same device and inode, however
// spelled) share a number, so that the file is read once. A path that cannot be stat'ed has a
// number of its own. `path` is called from several threads at once.
std::vector<std::uint32_t> GroupSameFiles(std::size_t count,
                                          const std::function<QByteArray(std::size_t)>& path);

} // namespace tavrin
