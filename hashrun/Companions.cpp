#include "hashrun/Companions.h"

#include "hashrun/HashRun.h"

#include "platform/DirEnum.h"
#include "platform/LongPath.h"
#include "platform/PathCodec.h"
#include "utils/ChecksumLines.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavrin {

namespace {

// A file's own checksum files, by the suffix added to its name, and the lists of a folder, in the
// order their verdicts are given. An untagged digest in one of them stands for the algorithm its
// name gives (AlgorithmsNamedBy): a 64-digit value in F.b3 or B3SUMS is a BLAKE3.
constexpr std::array<std::string_view, 23> OwnSuffixes = {
    ".sha256",   ".sha256sum", ".sha512",   ".sha1",     ".md5",     ".sfv",    ".sha224",  ".sha384",
    ".sha3-224", ".sha3-256",  ".sha3-384", ".sha3-512", ".blake2b", ".b2",     ".blake2s", ".sm3",
    ".blake3",   ".b3",        ".xxh64",    ".xxh3",     ".xxh128",  ".crc32c", ".crc64"};
constexpr std::array<std::string_view, 17> ListNames = {
    "SHA256SUMS", "SHA512SUMS",   "SHA1SUMS",     "MD5SUMS",      "CHECKSUMS",    "SHA224SUMS",
    "SHA384SUMS", "SHA3-224SUMS", "SHA3-256SUMS", "SHA3-384SUMS", "SHA3-512SUMS", "B2SUMS",
    "B3SUMS",     "SM3SUMS",      "XXH64SUMS",    "XXH3SUMS",     "XXH128SUMS"};

bool MayBeChecksumFile(std::string_view name) {
    for (std::string_view list : ListNames)
        if (name == list)
            return true;
    for (std::string_view suffix : OwnSuffixes)
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return true;
    return false;
}

QByteArray Bytes(std::string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// The key an entry is kept under: its name in the folder ("./" dropped), or its whole path when
// absolute. Names in other folders can name none of this folder's files: empty, not kept.
QByteArray EntryKey(const QByteArray& folder, QByteArrayView name) {
    if (name.startsWith('/')) {
        if (!name.startsWith(folder) || name.size() <= folder.size() + 1 || name[folder.size()] != '/' ||
            name.sliced(folder.size() + 1).contains('/'))
            return {};
        return name.toByteArray();
    }
    while (name.startsWith("./"))
        name = name.sliced(2);
    return name.contains('/') ? QByteArray() : name.toByteArray();
}

// The folder of a list path, as the finder keys it, and the name in it.
std::pair<QByteArray, QByteArray> SplitPath(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    return {std::move(folder), path.mid(slash + 1)};
}

std::uint64_t NameHash(QByteArrayView folder, QByteArrayView name) {
    return (static_cast<std::uint64_t>(qHash(folder, 0x5bd1e995u)) << 32) ^ qHash(name, 0x2545f491u) ^
           static_cast<std::uint64_t>(qHash(name, 0x9e3779b9u)) << 1;
}

void AddDigests(QByteArray& packed, const TChecksumEntry& entry) {
    for (int a = 0; a < AlgorithmCount; ++a) {
        const TDigestValue& d = entry.Digests[static_cast<std::size_t>(a)];
        if (d.IsEmpty())
            continue;
        packed += static_cast<char>(a);
        packed.append(reinterpret_cast<const char*>(d.Bytes.data()), d.Length);
    }
}

} // namespace

TCompanionFinder::TFolderFiles& TCompanionFinder::Folder(const QByteArray& folder) {
    auto it = Folders_.find(folder);
    if (it != Folders_.end())
        return *it;
    // One listing of the folder, keeping only names a checksum file may have: a folder without
    // any costs this and a lookup per file.
    TFolderFiles files;
    TFolder dir;
    TFolderListing listing;
    int error = 0;
    if (dir.Open(folder, error))
        dir.List(
            listing,
            [](std::string_view name, TEntryKind kind) {
                return kind != TEntryKind::Folder && MayBeChecksumFile(name);
            },
            error);
    for (std::size_t i = 0; i < listing.Size(); ++i)
        files.Files.push_back({QByteArray(listing.Name(i)), false, false, 0, 0, {}});
    std::sort(files.Files.begin(), files.Files.end(),
              [](const TChecksumFile& a, const TChecksumFile& b) { return a.Name < b.Name; });
    return *Folders_.insert(folder, std::move(files));
}

void TCompanionFinder::IndexRunFiles() {
    std::lock_guard lock(Work_.FileListLock);
    const qsizetype size =
        std::min<qsizetype>(Work_.FileList.size(), std::numeric_limits<std::int32_t>::max());
    for (; Indexed_ < size; ++Indexed_) {
        const auto [folder, name] = SplitPath(PathToBytes(Work_.FileList.at(Indexed_)));
        RunFiles_.insert(NameHash(folder, name));
    }
}

void TCompanionFinder::Read(const QByteArray& folder, TChecksumFile& file, bool list) {
    file.Read = true;
    file.NotAFile = false;
    file.Error = 0;
    file.Digests = {};
    file.Signed = false;
    IndexRunFiles();
    file.Covered = Indexed_;
    const QByteArray path = folder + '/' + file.Name;
    // Without blocking: a FIFO given a checksum file's name must not hold the run.
    const int fd = OpenLong(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        file.Error = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        file.Error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        // A folder of that name is no checksum file: nothing to say.
    } else if (!S_ISREG(st.st_mode)) {
        file.NotAFile = true;
    } else if (st.st_size > MaxCompanionBytes) {
        file.Error = EFBIG;
    } else {
        QHash<QByteArray, QByteArray>& digests = file.Digests;
        const unsigned named = AlgorithmsNamedBy(file.Name);
        TChecksumReader reader(
            [&](const TChecksumEntry& entry) {
                const QByteArray key = EntryKey(folder, entry.Name);
                if (key.isEmpty())
                    return;
                // Only the names of the run's files: a list of a million names costs nothing
                // to keep when the run hashes three of them.
                const qsizetype slash = key.lastIndexOf('/');
                if (RunFiles_.contains(NameHash(folder, QByteArrayView(key).sliced(slash + 1))))
                    AddDigests(digests[key], entry);
            },
            [](int) {}, named);
        if (list) {
            TSignedList signedList = CheckListSignature(PathFromBytes(path), Keys_, Cancelled_);
            file.Signed = true;
            file.Signature = signedList.Verdict;
            if (signedList.HasText) {
                // The bytes whose signature was checked, or the signed text of a clearsigned list.
                reader.Feed(signedList.Text);
                reader.Finish();
                ::close(fd);
                return;
            }
        }
        // A lone digest is what a file's own checksum file often holds: kept under the empty name.
        QByteArray first;
        bool single = true;
        // Past the limit only if it grew since the stat.
        FeedChecksumReader(fd, MaxCompanionBytes, reader, file.Error, [&](QByteArrayView piece) {
            if (single && first.size() + piece.size() <= MaxChecksumLine)
                first.append(piece);
            else
                single = false;
            return true;
        });
        TChecksumEntry entry;
        if (file.Error == 0 && single && ParseChecksumText(first, entry, named) && entry.Name.isEmpty())
            AddDigests(digests[QByteArray()], entry);
        if (file.Error != 0)
            digests = {};
    }
    ::close(fd);
}

std::vector<TCompanionVerdict> TCompanionFinder::Verdicts(const TFileOutcome& outcome) {
    std::vector<TCompanionVerdict> verdicts;
    if (outcome.Kind != TFileOutcome::Hashed)
        return verdicts;
    const QByteArray path = PathToBytes(outcome.Path);
    const std::pair<QByteArray, QByteArray> split = SplitPath(path);
    const QByteArray& folder = split.first;
    const QByteArray& name = split.second;
    TFolderFiles& files = Folder(folder);
    if (files.Files.empty() || name.isEmpty())
        return verdicts;
    const QByteArray absolute = folder == "/" ? path : folder + '/' + name;

    const auto consult = [&](const QByteArray& checksumName, bool own) {
        const auto it =
            std::lower_bound(files.Files.begin(), files.Files.end(), checksumName,
                             [](const TChecksumFile& f, const QByteArray& n) { return f.Name < n; });
        if (it == files.Files.end() || it->Name != checksumName || it->Name == name)
            return;
        // A file the list gained after the read may be named in what was not kept.
        if (!it->Read || (outcome.Index >= it->Covered && !it->NotAFile && it->Error == 0 &&
                          !it->Digests.contains(name) && !it->Digests.contains(absolute)))
            Read(folder, *it, !own);
        const QString shown = PathFromBytes(checksumName);
        if (it->NotAFile || it->Error != 0) {
            TCompanionVerdict v;
            v.Kind = it->NotAFile ? TCompanionVerdict::NotAFile : TCompanionVerdict::Unreadable;
            v.FileName = shown;
            v.Error = it->Error;
            verdicts.push_back(v);
            return;
        }
        QByteArray given = it->Digests.value(name) + it->Digests.value(absolute);
        if (own)
            given += it->Digests.value(QByteArray());
        std::vector<std::pair<int, TDigestValue>> seen;
        const auto listed = static_cast<std::ptrdiff_t>(verdicts.size());
        for (qsizetype at = 0; at < given.size();) {
            const int a = given[at];
            TDigestValue digest;
            digest.Length = static_cast<std::uint8_t>(Algorithms[static_cast<std::size_t>(a)].HexDigits / 2);
            std::copy_n(given.constData() + at + 1, digest.Length, digest.Bytes.data());
            at += 1 + digest.Length;
            if (std::find(seen.begin(), seen.end(), std::pair{a, digest}) != seen.end())
                continue;
            seen.emplace_back(a, digest);
            TCompanionVerdict v;
            v.Algorithm = a;
            v.FileName = shown;
            v.Kind = !outcome.HasDigest(a)                                    ? TCompanionVerdict::NotComputed
                     : outcome.Digests[static_cast<std::size_t>(a)] == digest ? TCompanionVerdict::Matches
                                                                              : TCompanionVerdict::Differs;
            verdicts.push_back(v);
        }
        // What the list's signature says, before the digests it gives for the file: a bad one is
        // read before they are. An unsigned list adds nothing.
        if (!own && !given.isEmpty() && it->Signed && it->Signature.Kind != TSignatureVerdict::NoSignature) {
            TCompanionVerdict v;
            v.Kind = TCompanionVerdict::Signature;
            v.FileName = shown;
            v.Note = SignatureVerdictText(it->Signature);
            v.Proven = it->Signature.Kind == TSignatureVerdict::Trusted;
            v.First = !std::exchange(it->SignatureGiven, true);
            verdicts.insert(verdicts.begin() + listed, v);
        }
    };
    for (std::string_view suffix : OwnSuffixes)
        consult(name + Bytes(suffix), true);
    for (std::string_view list : ListNames)
        consult(Bytes(list), false);
    return verdicts;
}

} // namespace tavrin
