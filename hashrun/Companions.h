#pragma once
// The checksum files beside a hashed file (F.sha256, F.md5, ..., SHA256SUMS, CHECKSUMS) and what
// they say of it. One finder per run: each folder is listed once and each of its checksum files
// read once, however the run's files alternate between folders, on the thread that words the
// report, never the window's. A list's signature is checked along with it (a clearsigned list is
// read by its signed text only).
//
// Memory: of a checksum file only the entries that name files of the run's list are kept, so what
// the finder holds grows with the run's files (at most one entry per file and checksum file beside
// it), plus 8 bytes per entry of the list for the lookup of those names. A file appended to the
// list after its folder's checksum files were read, and named in none of the entries kept, has
// them read again.

#include "utils/CompanionVerdict.h"
#include "utils/FileOutcome.h"
#include "verify/Signature.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <cstdint>
#include <functional>
#include <vector>

namespace tavrin {

// The largest checksum file read beside a file; a larger one gets one line saying so. Lists of a
// few hundred thousand names fit; more would hold up the run for nothing a person reads.
inline constexpr qint64 MaxCompanionBytes = 64 << 20;

struct TWorkList;

class TCompanionFinder {
public:
    // `work` is the run's list, read under its lock; it must outlive the finder. A list's
    // signature is checked with `keys`; `cancelled` stops a signature check under way.
    explicit TCompanionFinder(TWorkList& work, TSignatureKeys keys = {}, std::function<bool()> cancelled = {})
        : Work_(work), Keys_(std::move(keys)), Cancelled_(std::move(cancelled)) {}

    // The verdicts of the checksum files in `outcome`'s folder that give a digest for it, in a
    // fixed order (its own files F.sha256 ... F.sfv, then the lists); empty when there is none or
    // the file was not hashed.
    std::vector<TCompanionVerdict> Verdicts(const TFileOutcome& outcome);

private:
    // One checksum file: its digests for the files of its folder, by name, each digest as the
    // algorithm's number followed by its bytes.
    struct TChecksumFile {
        QByteArray Name;
        bool Read = false;
        bool NotAFile = false;
        int Error = 0;
        // The entries of the list it was read for: [0, Covered) of the run's list.
        std::int32_t Covered = 0;
        QHash<QByteArray, QByteArray> Digests;
        // A list's signature, checked when the list is read (own checksum files are not lists).
        bool Signed = false;
        TSignatureVerdict Signature{};
        bool SignatureGiven = false; // a verdict has carried it already
    };
    struct TFolderFiles {
        // The names in the folder that may be checksum files, sorted; usually none.
        std::vector<TChecksumFile> Files;
    };

    TFolderFiles& Folder(const QByteArray& folder);
    void Read(const QByteArray& folder, TChecksumFile& file, bool list);
    // Takes the list's entries added since the last look into RunFiles_.
    void IndexRunFiles();

    TWorkList& Work_;
    QHash<QByteArray, TFolderFiles> Folders_;
    TSignatureKeys Keys_;
    std::function<bool()> Cancelled_;
    // A hash of folder and name of every entry of the list up to Indexed_: an entry of a checksum
    // file is kept when its name's hash is here. A collision only keeps one entry too many.
    QSet<std::uint64_t> RunFiles_;
    std::int32_t Indexed_ = 0;
};

} // namespace tavrin
