#pragma once
// The checksum files beside a hashed file (F.sha256, F.md5, ..., SHA256SUMS, CHECKSUMS) and what
// they say of it. One finder per run: each folder is listed once and each of its checksum files
// read once, on the thread that words the report, never the window's. A list's signature is
// checked along with it (a clearsigned list is read by its signed text only).

#include "utils/CompanionVerdict.h"
#include "utils/FileOutcome.h"
#include "verify/Signature.h"

#include <QByteArray>
#include <QHash>

#include <deque>
#include <vector>

namespace tavrin {

// The largest checksum file read beside a file; a larger one gets one line saying so. Lists of a
// few hundred thousand names fit; more would hold up the run for nothing a person reads.
inline constexpr qint64 MaxCompanionBytes = 64 << 20;

class TCompanionFinder {
public:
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
        QHash<QByteArray, QByteArray> Digests;
        // A list's signature, checked when the list is read (own checksum files are not lists).
        bool Signed = false;
        TSignatureVerdict Signature{};
    };
    struct TFolderFiles {
        // The names in the folder that may be checksum files, sorted; usually none.
        std::vector<TChecksumFile> Files;
    };

    TFolderFiles& Folder(const QByteArray& folder);
    void Read(const QByteArray& folder, TChecksumFile& file, bool list);
    void Forget(const QByteArray& folder);

    QHash<QByteArray, TFolderFiles> Folders_;
    // The keys the window trusts for the lists' signatures, read at the first list.
    bool KeysLoaded_ = false;
    TSignatureKeys Keys_;
    // The folders whose checksum files are held read, the latest last: a run takes a folder's
    // files one after the other, so only a few are kept.
    std::deque<QByteArray> ReadFolders_;
};

} // namespace tavrin
