#pragma once
// What a checksum file found beside a hashed file says of it, and what the report's digests say of
// a digest pasted into the compare box. ReportText words both.

#include <QString>

#include <cstdint>

namespace tavrin {

struct TCompanionVerdict {
    enum TKind : std::uint8_t {
        Matches,     // the file's digest of Algorithm is the one the checksum file gives
        Differs,     // it is not
        NotComputed, // the checksum file gives a digest of an algorithm the run did not compute
        Unreadable,  // the checksum file could not be read (Error), nothing is known from it
        NotAFile,    // a FIFO, device or socket has the checksum file's name: not read
        Signature,   // what the signature of a list that gives a digest for the file says (Note)
    };
    TKind Kind = Matches;
    int Algorithm = 0;
    QString FileName;    // the checksum file's name, in the hashed file's folder
    int Error = 0;       // errno value when Unreadable
    QString Note{};      // the signature's verdict, worded, when Signature
    bool Proven = false; // Signature: good, by a trusted key
    bool First = false;  // Signature: the first of this list in the run
};

// The compare box's verdict over the report.
struct TCompareVerdict {
    enum TKind : std::uint8_t {
        Found,       // Name's digest of Algorithm is the one pasted; Others more files have it too
        NotFound,    // no file of the report has that digest of Algorithm
        NoAlgorithm, // no selected algorithm has digests of that many hex digits (HexDigits)
    };
    TKind Kind = NotFound;
    int Algorithm = 0;
    int HexDigits = 0;
    QString Name;
    std::int64_t Others = 0;
};

} // namespace tavrin
