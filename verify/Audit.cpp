#include "verify/Audit.h"

#include "hashrun/Intake.h"
#include "platform/PathCodec.h"
#include "platform/TextFile.h"
#include "utils/ChecksumLines.h"
#include "utils/JsonReport.h"
#include "utils/ReportText.h"
#include "verify/VerifyParts.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavrin {

namespace {

// Digests are whole numbers of these in their arena, found by a 32-bit index over 16 GiB.
constexpr std::uint64_t DigestUnit = 4;
static_assert(MaxDigestBytes % DigestUnit == 0);

enum TState : std::uint8_t {
    Pending,   // to be hashed
    Kept,      // an update found its size and times unchanged: its listed digests stand
    Hashed,    // hashed: Class says what was found
    Gone,      // not found at its path
    Failed,    // could not be read: the errors' table says why
    Duplicate, // listed again: passed over
};

// One entry of the manifest. Its name's last component is the key by which the scan finds it,
// together with the real folder it lies in.
struct TListed {
    std::uint64_t Name; // in the names' arena
    std::uint16_t NameSize;
    std::uint16_t Base; // where the name's last component starts
    std::uint32_t Line;
    std::uint32_t Folder = NoIndex; // the real folder, an index into the folders' table
    std::uint32_t Digests; // in DigestUnits of the digests' arena, those of Mask in the table's order
    std::uint32_t Mask;
    std::uint32_t Match = NoIndex; // a moved file: the new file it was found as
    std::int64_t Size;
    std::int64_t Time;
    // Seconds from Time to the other reading of a local time the clocks passed twice, else 0.
    std::int32_t Shift = 0;
    TEntryFormat Format;
    TAuditFinding::TClass Class = TAuditFinding::Unchanged;
    TState State = Pending;
};

// A file the scan found that no entry lists.
struct TNewFile {
    std::uint64_t Path; // in the names' arena
    std::uint32_t PathSize;
    std::uint32_t Digests = NoIndex; // of the manifest's algorithms, once hashed
    std::int64_t Size = -1;
    std::int64_t Time = NoTime;
    TState State = Pending;
    bool Taken = false; // a missing entry was found moved to it
};

struct TFileError {
    int Error = 0;
    QString Reason;
};

// The progress of the verifier's hash run, handed on.
class TProgress final : public TVerifySink {
public:
    explicit TProgress(TAuditSink& sink) : Sink_(sink) {}
    void Verdict(const TVerdict&) override {}
    void ListUnreadable(int, int) override {}
    void ListEmpty(int) override {}
    void Malformed(int, int) override {}
    void ListTooLong(int) override {}
    void Progress(long long done, long long total, int percent) override {
        Sink_.Progress(done, total, percent);
    }
    void Reading(std::int64_t size) override { Sink_.Reading(size); }

private:
    TAuditSink& Sink_;
};

// Folders by their real path, so that a file named in the manifest and the same file found by
// the scan meet however each was spelled. Folders are few: each is resolved once.
class TFolders {
public:
    std::uint32_t Of(QByteArrayView spelled) {
        if (spelled == Last_)
            return LastId_;
        const QByteArray folder = spelled.toByteArray();
        auto at = Spelled_.constFind(folder);
        if (at == Spelled_.constEnd()) {
            const QByteArray real = RealPath(folder);
            auto known = Real_.constFind(real);
            const std::uint32_t id =
                known != Real_.constEnd() ? *known : static_cast<std::uint32_t>(Real_.size());
            if (known == Real_.constEnd()) {
                Real_.insert(real, id);
                Reals_.append(real);
            }
            at = Spelled_.insert(folder, id);
        }
        Last_ = folder;
        LastId_ = *at;
        return LastId_;
    }

    // The real path of a folder; one that does not exist, cleaned of "." and ".." as text.
    static QByteArray RealPath(const QByteArray& folder) {
        const QByteArray path = folder.isEmpty() ? QByteArray(".") : folder;
        if (char* real = ::realpath(path.constData(), nullptr)) {
            QByteArray result(real);
            std::free(real);
            return result;
        }
        QByteArray absolute = path;
        if (!path.startsWith('/')) {
            char* cwd = ::getcwd(nullptr, 0);
            absolute = QByteArray(cwd ? cwd : "") + '/' + path;
            std::free(cwd);
        }
        QList<QByteArray> parts;
        for (const QByteArray& part : absolute.split('/')) {
            if (part.isEmpty() || part == ".")
                continue;
            if (part == "..") {
                if (!parts.isEmpty())
                    parts.removeLast();
                continue;
            }
            parts.append(part);
        }
        return '/' + parts.join('/');
    }

    const QByteArray& RealOf(std::uint32_t id) const { return Reals_[id]; }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(Reals_.size()); }

private:
    QHash<QByteArray, std::uint32_t> Spelled_, Real_;
    QByteArrayList Reals_;                  // by id
    QByteArray Last_ = QByteArray("\0", 1); // no folder's spelling
    std::uint32_t LastId_ = 0;
};

// Splits a path into its folder ("" for the working folder) and the position of its last
// component.
qsizetype BaseOf(QByteArrayView path) {
    return path.lastIndexOf('/') + 1;
}
QByteArrayView FolderOf(QByteArrayView path) {
    const qsizetype base = BaseOf(path);
    if (base == 0)
        return {};
    return base == 1 ? QByteArrayView("/") : path.first(base - 1);
}

// Entries by (real folder, last component): open addressing over their indexes.
class TKeyTable {
public:
    template <typename TKeyOf>
    std::uint32_t Find(std::uint32_t folder, QByteArrayView base, const TKeyOf& keyOf) const {
        if (Slots_.empty())
            return NoIndex;
        for (std::size_t i = Hash(folder, base) & (Slots_.size() - 1);; i = (i + 1) & (Slots_.size() - 1)) {
            if (Slots_[i] == NoIndex)
                return NoIndex;
            const auto [f, b] = keyOf(Slots_[i]);
            if (f == folder && b == base)
                return Slots_[i];
        }
    }
    // Room for `count` entries, so that adding them rehashes none.
    void Reserve(std::size_t count) {
        if (Slots_.empty()) {
            std::size_t size = 64;
            while (size < 2 * count + 2)
                size *= 2;
            Slots_.assign(size, NoIndex);
        }
    }
    template <typename TKeyOf> void Add(std::uint32_t entry, const TKeyOf& keyOf) {
        if (2 * (Count_ + 1) > Slots_.size()) {
            std::vector<std::uint32_t> old(std::max<std::size_t>(64, 2 * Slots_.size()), NoIndex);
            old.swap(Slots_);
            for (std::uint32_t e : old) {
                if (e != NoIndex)
                    Put(e, keyOf);
            }
        }
        Put(entry, keyOf);
        ++Count_;
    }

private:
    static std::size_t Hash(std::uint32_t folder, QByteArrayView base) { return NameHash(base, folder); }
    template <typename TKeyOf> void Put(std::uint32_t entry, const TKeyOf& keyOf) {
        const auto [f, b] = keyOf(entry);
        std::size_t i = Hash(f, b) & (Slots_.size() - 1);
        while (Slots_[i] != NoIndex)
            i = (i + 1) & (Slots_.size() - 1);
        Slots_[i] = entry;
    }

    std::vector<std::uint32_t> Slots_;
    std::size_t Count_ = 0;
};

// Nanoseconds of a stat time.
std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

const char* AuditClassName(TAuditFinding::TClass kind) {
    switch (kind) {
    case TAuditFinding::Unchanged:
        return "unchanged";
    case TAuditFinding::Modified:
        return "modified";
    case TAuditFinding::Corrupted:
        return "corrupted";
    case TAuditFinding::Moved:
        return "moved";
    case TAuditFinding::New:
        return "new";
    case TAuditFinding::Missing:
        return "missing";
    case TAuditFinding::Unreadable:
    case TAuditFinding::ClassCount:
        break;
    }
    return "unreadable";
}

TAuditCounts Audit(const QString& manifest, const TAuditOptions& options, TAuditSink& sink,
                   TVerifyTask& task) {
    // Before any file is looked at. A manifest written anew bears this as its modification time:
    // every digest in it was taken after, so a file whose times are older has not changed since.
    // The coarse clock is the one file times are stamped from: none can read earlier than it.
    timespec started{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &started);
    TAuditCounts counts;
    // Kept compactly, as the verifier keeps a list: each name's bytes once, the digests as bytes.
    TArena names, digests;
    std::deque<TListed> entries;
    TNameTable listedNames;
    unsigned unionMask = 0;
    bool allAbsolute = true;
    QByteArray shared; // the folder every absolute name lies in
    const auto nameOf = [&](std::uint32_t e) { return names.View(entries[e].Name, entries[e].NameSize); };
    // Whether a file's modification time is the listed one, in either reading of a repeated hour.
    const auto sameTime = [](const TListed& entry, std::int64_t time) {
        return time == entry.Time || (entry.Shift != 0 && time == entry.Time + entry.Shift);
    };
    const auto storeDigests = [&](unsigned mask, const std::array<TDigestValue, AlgorithmCount>& values) {
        std::array<char, AlgorithmCount * MaxDigestBytes> bytes;
        qsizetype size = 0;
        for (int a = 0; a < AlgorithmCount; ++a) {
            if (mask >> a & 1u) {
                std::memcpy(bytes.data() + size, values[a].Bytes.data(), values[a].Length);
                size += Algorithms[a].HexDigits / 2;
            }
        }
        // Whole units, so that the next digests start on one.
        while (size % qsizetype(DigestUnit) != 0)
            bytes[static_cast<std::size_t>(size++)] = 0;
        return digests.Store(QByteArrayView(bytes.data(), size)) / DigestUnit;
    };
    // Whether the digests stored at `at` for `mask` equal those of `values` over `compare`.
    const auto sameDigests = [&](std::uint64_t at, unsigned mask,
                                 const std::array<TDigestValue, AlgorithmCount>& values, unsigned compare) {
        qsizetype offset = 0;
        for (int a = 0; a < AlgorithmCount; ++a) {
            if (!(mask >> a & 1u))
                continue;
            const qsizetype length = Algorithms[a].HexDigits / 2;
            if ((compare >> a & 1u) &&
                (values[a].Length != length || digests.View(at * DigestUnit + offset, length) !=
                                                   QByteArrayView(values[a].Bytes.data(), length)))
                return false;
            offset += length;
        }
        return true;
    };
    TChecksumReader reader(
        [&](const TChecksumEntry& entry) {
            if (counts.TooMany)
                return;
            const std::size_t hash = NameHash(entry.Name);
            const std::uint32_t first = listedNames.Find(entry.Name, hash, nameOf);
            if (first != NoIndex) {
                ++counts.Duplicates;
                sink.Duplicate(entry.Line, static_cast<int>(entries[first].Line));
                return;
            }
            if (entries.size() >= NoIndex - 1 || entry.Name.size() > UINT16_MAX) {
                counts.TooMany = true;
                return;
            }
            const unsigned mask = entry.AlgorithmMask();
            const std::uint64_t at = storeDigests(mask, entry.Digests);
            if (at >= NoIndex) {
                counts.TooMany = true;
                return;
            }
            const auto index = static_cast<std::uint32_t>(entries.size());
            entries.push_back({names.Store(entry.Name), static_cast<std::uint16_t>(entry.Name.size()),
                               static_cast<std::uint16_t>(BaseOf(entry.Name)),
                               static_cast<std::uint32_t>(entry.Line), NoIndex,
                               static_cast<std::uint32_t>(at), mask, NoIndex, entry.Size, entry.Time,
                               entry.OtherTime != NoTime && entry.Time != NoTime &&
                                       std::abs(entry.OtherTime - entry.Time) <= 86400
                                   ? static_cast<std::int32_t>(entry.OtherTime - entry.Time)
                                   : 0,
                               entry.Format});
            listedNames.Add(index, hash, nameOf);
            unionMask |= mask;
            if (!entry.Name.startsWith('/')) {
                allAbsolute = false;
            } else {
                const QByteArrayView folder = FolderOf(entry.Name);
                const auto within = [&folder, &shared] {
                    return folder == shared || (folder.startsWith(shared) && folder.size() > shared.size() &&
                                                folder[shared.size()] == '/');
                };
                if (index == 0) {
                    shared = folder.toByteArray();
                } else {
                    while (!shared.isEmpty() && shared != "/" && !within())
                        shared = FolderOf(shared).toByteArray();
                }
            }
        },
        [&](int line) {
            ++counts.Malformed;
            sink.Malformed(line);
        });
    int error = 0;
    const bool read = ReadChecksumFile(manifest, true, reader, task, error);
    if (task.IsCancelled()) {
        counts.Cancelled = true;
        return counts;
    }
    if (!read || counts.TooMany || entries.empty()) {
        sink.ManifestUnreadable(!read ? error : counts.TooMany ? EFBIG : 0);
        counts.BadManifest = true;
        return counts;
    }
    struct stat manifestStat {};
    const QByteArray manifestPath = PathToBytes(manifest);
    ::stat(manifestPath.constData(), &manifestStat);

    // Names resolved as the verifier resolves them, and each entry's real folder.
    const QByteArray prefix = NamePrefix(manifest, options.Names);
    // Into a buffer the caller uses again, for the loops over every entry.
    const auto resolveInto = [&](std::uint32_t e, QByteArray& out) -> const QByteArray& {
        const QByteArrayView name = nameOf(e);
        out.resize(0);
        if (!name.startsWith('/'))
            out.append(prefix);
        out.append(name);
        return out;
    };
    QByteArray buffer;
    TFolders folders;
    TKeyTable keys;
    keys.Reserve(entries.size());
    const auto keyOf = [&](std::uint32_t e) {
        const TListed& entry = entries[e];
        return std::pair<std::uint32_t, QByteArrayView>(
            entry.Folder, names.View(entry.Name + entry.Base, entry.NameSize - entry.Base));
    };
    for (std::uint32_t e = 0; e < entries.size(); ++e) {
        entries[e].Folder = folders.Of(FolderOf(resolveInto(e, buffer)));
        if (entries[e].Base < entries[e].NameSize &&
            keys.Find(entries[e].Folder, keyOf(e).second, keyOf) == NoIndex)
            keys.Add(e, keyOf);
    }

    // An update reads only the files whose size or times differ from the list, or whose times are
    // not older than the manifest's: the time it was written, and of a manifest this function
    // wrote, the time before its first digest was taken. Those looks go on beside the scan, on a
    // thread of their own that the scan's joins when it is done: each entry is looked at once,
    // by whichever takes its share first, and touches nothing the scan changes.
    std::atomic<std::uint32_t> nextLook{0};
    std::vector<QByteArray> entryFolders; // the entries' real folders, fixed before the scan adds any
    // The entries folder by folder, so that each folder is opened once a share whatever the
    // manifest's order (hashdeep lists the files of several folders mixed).
    std::vector<std::uint32_t> lookOrder;
    const auto look = [&] {
        constexpr std::uint32_t Share = 256;
        const std::int64_t written = Nanoseconds(manifestStat.st_mtim);
        // Room for the longest name an entry holds: nothing below allocates, so nothing throws
        // on the thread.
        QByteArray name;
        name.reserve(prefix.size() + UINT16_MAX + 1);
        // Each file by its last component in its real folder, opened once for the entries that
        // follow in it: no path is walked again for every file.
        int folderFd = -1;
        std::uint32_t openFolder = NoIndex;
        const auto closeFolder = qScopeGuard([&folderFd] {
            if (folderFd >= 0)
                ::close(folderFd);
        });
        const auto count = static_cast<std::uint32_t>(lookOrder.size());
        for (std::uint32_t start; (start = nextLook.fetch_add(Share)) < count && !task.IsCancelled();) {
            for (std::uint32_t i = start; i < std::min(start + Share, count); ++i) {
                const std::uint32_t e = lookOrder[i];
                TListed& entry = entries[e];
                if (entry.Folder != openFolder) {
                    if (folderFd >= 0)
                        ::close(folderFd);
                    openFolder = entry.Folder;
                    folderFd =
                        ::open(entryFolders[entry.Folder].constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                }
                struct stat st {};
                const bool named = folderFd >= 0 && entry.Base < entry.NameSize;
                if (named) {
                    name.resize(0);
                    name.append(names.View(entry.Name + entry.Base, entry.NameSize - entry.Base));
                } else {
                    resolveInto(e, name);
                }
                if ((named ? ::fstatat(folderFd, name.constData(), &st, 0) : ::stat(name.constData(), &st)) !=
                    0) {
                    if (errno == ENOENT || errno == ENOTDIR)
                        entry.State = Gone;
                    continue;
                }
                // A listed time in the manifest's own second or later leaves room for a change
                // within that second after the digest was taken, which the listed seconds cannot show.
                if (!S_ISREG(st.st_mode) || (entry.Size >= 0 && st.st_size != entry.Size) ||
                    (entry.Time != NoTime && !sameTime(entry, st.st_mtime)) ||
                    (entry.Time != NoTime && entry.Time + std::max<std::int32_t>(entry.Shift, 0) >=
                                                 static_cast<std::int64_t>(manifestStat.st_mtim.tv_sec)) ||
                    Nanoseconds(st.st_ctim) >= written || Nanoseconds(st.st_mtim) >= written)
                    continue;
                entry.State = Kept;
                entry.Size = st.st_size;
                entry.Time = st.st_mtime;
                entry.Shift = 0;
            }
        }
    };
    std::thread looker;
    const auto joinLooker = qScopeGuard([&looker] {
        if (looker.joinable())
            looker.join();
    });
    if (options.Mode == TAuditOptions::Update) {
        for (std::uint32_t id = 0; id < folders.Count(); ++id)
            entryFolders.push_back(folders.RealOf(id));
        std::vector<std::uint32_t> firstOf(entryFolders.size() + 1, 0);
        for (const TListed& entry : entries)
            ++firstOf[entry.Folder + 1];
        for (std::size_t f = 1; f < firstOf.size(); ++f)
            firstOf[f] += firstOf[f - 1];
        lookOrder.resize(entries.size());
        for (std::uint32_t e = 0; e < entries.size(); ++e)
            lookOrder[firstOf[entries[e].Folder]++] = e;
        try {
            looker = std::thread(look);
        } catch (const std::system_error&) {
            // No thread to be had: the scan's thread looks at them all once it is done.
        }
    }

    // The scan: files no entry lists are new. The manifest itself is no file of the tree.
    QStringList roots = options.Paths;
    if (roots.isEmpty()) {
        QByteArray root = allAbsolute ? shared : prefix;
        if (root.size() > 1 && root.endsWith('/'))
            root.chop(1);
        roots.append(PathFromBytes(root.isEmpty() ? QByteArray(".") : root));
    }
    const std::uint32_t manifestFolder = folders.Of(FolderOf(manifestPath));
    const QByteArray manifestBase = manifestPath.sliced(BaseOf(manifestPath));
    std::vector<TNewFile> found;
    TArena foundPaths;     // apart from the entries' names, which the looks read meanwhile
    QSet<QByteArray> seen; // with several roots, a file two of them reach is found once
    for (const QString& root : std::as_const(roots)) {
        const bool dotted = root == QStringLiteral(".");
        const TFileFound add = [&](const QByteArray& path) {
            const qsizetype base = BaseOf(path);
            const std::uint32_t folder = folders.Of(FolderOf(path));
            const QByteArrayView last = QByteArrayView(path).sliced(base);
            if ((folder == manifestFolder && last == manifestBase) ||
                keys.Find(folder, last, keyOf) != NoIndex)
                return;
            if (roots.size() > 1) {
                const QByteArray key = QByteArray::number(folder) + '/' + last.toByteArray();
                if (seen.contains(key))
                    return;
                seen.insert(key);
            }
            const QByteArrayView kept =
                dotted && path.startsWith("./") ? QByteArrayView(path).sliced(2) : QByteArrayView(path);
            found.push_back({foundPaths.Store(kept), static_cast<std::uint32_t>(kept.size())});
        };
        const QByteArray bytes = PathToBytes(root);
        struct TStopped {};
        try {
            if (DirectoryExists(root))
                ScanFolderFiles(
                    bytes, add,
                    [&task] {
                        if (task.IsCancelled())
                            throw TStopped{};
                    },
                    options.EnterHidden);
            else
                add(bytes);
        } catch (const TStopped&) {
        }
        if (task.IsCancelled()) {
            counts.Cancelled = true;
            return counts;
        }
    }
    const auto pathOf = [&](const TNewFile& file) { return foundPaths.View(file.Path, file.PathSize); };
    std::sort(found.begin(), found.end(),
              [&](const TNewFile& a, const TNewFile& b) { return pathOf(a) < pathOf(b); });
    // A new file's name as printed and written: relative to the names' folder when below it.
    const auto shownName = [&](const TNewFile& file) {
        const QByteArrayView path = pathOf(file);
        if (!prefix.isEmpty() && path.startsWith(prefix) && path.size() > prefix.size())
            return path.sliced(prefix.size()).toByteArray();
        return path.toByteArray();
    };

    if (options.Mode == TAuditOptions::Update) {
        look();
        if (looker.joinable())
            looker.join();
    }
    if (task.IsCancelled()) {
        counts.Cancelled = true;
        return counts;
    }

    // One run over what is to be read: the listed files first, in the manifest's order, then the
    // new ones. Every file with the manifest's algorithms, so a new one can be matched to any entry.
    QHash<std::uint32_t, TFileError> errors; // entries first, then new files after entries.size()
    std::vector<std::uint32_t> work;         // entries, then entries.size() + new file
    for (std::uint32_t e = 0; e < entries.size(); ++e) {
        if (entries[e].State == Pending)
            work.push_back(e);
    }
    for (std::size_t f = 0; f < found.size(); ++f)
        work.push_back(static_cast<std::uint32_t>(entries.size() + f));
    const auto fileDone = [&](std::uint32_t item, const TFileOutcome& outcome) {
        if (item >= entries.size()) {
            TNewFile& file = found[item - entries.size()];
            const QString why = OutcomeError(outcome, unionMask);
            if (!why.isEmpty()) {
                file.State = Failed;
                errors.insert(item, {outcome.Kind == TFileOutcome::Hashed ? 0 : outcome.Error, why});
                return;
            }
            ++counts.Hashed;
            file.State = Hashed;
            file.Digests = static_cast<std::uint32_t>(storeDigests(unionMask, outcome.Digests));
            file.Size = outcome.Size;
            file.Time =
                outcome.ModificationTime ? static_cast<std::int64_t>(*outcome.ModificationTime) : NoTime;
            return;
        }
        TListed& entry = entries[item];
        const QString why = OutcomeError(outcome, entry.Mask);
        if (!why.isEmpty()) {
            if (outcome.Kind == TFileOutcome::OpenFailed &&
                (outcome.Error == ENOENT || outcome.Error == ENOTDIR)) {
                entry.State = Gone;
                return;
            }
            entry.State = Failed;
            entry.Class = TAuditFinding::Unreadable;
            errors.insert(item, {outcome.Kind == TFileOutcome::Hashed ? 0 : outcome.Error, why});
            return;
        }
        ++counts.Hashed;
        entry.State = Hashed;
        const std::int64_t time =
            outcome.ModificationTime ? static_cast<std::int64_t>(*outcome.ModificationTime) : NoTime;
        if (sameDigests(entry.Digests, entry.Mask, outcome.Digests, entry.Mask)) {
            entry.Class = TAuditFinding::Unchanged;
        } else if (entry.Size >= 0 && entry.Time != NoTime && outcome.Size == entry.Size &&
                   sameTime(entry, time)) {
            // Changed without its time changing: its listed digests stay, as the evidence.
            entry.Class = TAuditFinding::Corrupted;
            return;
        } else {
            entry.Class = TAuditFinding::Modified;
            if (options.Mode != TAuditOptions::Check) {
                entry.Digests = static_cast<std::uint32_t>(storeDigests(unionMask, outcome.Digests));
                entry.Mask = unionMask;
            }
        }
        entry.Size = outcome.Size;
        entry.Time = time;
        entry.Shift = 0;
    };
    const auto total = static_cast<qsizetype>(work.size());
    for (qsizetype start = 0; start < total; start += RunWindow) {
        const qsizetype end = std::min(start + RunWindow, total);
        QStringList paths;
        for (qsizetype i = start; i < end; ++i) {
            const std::uint32_t item = work[static_cast<std::size_t>(i)];
            paths.append(PathFromBytes(item < entries.size()
                                           ? resolveInto(item, buffer)
                                           : pathOf(found[item - entries.size()]).toByteArray()));
        }
        TProgress progress(sink);
        const bool finished = HashFiles(
            paths, unionMask, start, total, progress, task,
            [&](qsizetype index, const TFileOutcome& outcome) {
                fileDone(work[static_cast<std::size_t>(start + index)], outcome);
            },
            true);
        if (!finished) {
            counts.Cancelled = true;
            return counts;
        }
    }

    // A missing entry whose digests a new file has was moved there: each new file is matched to
    // at most one entry, in byte order, so a move never hides another missing file. New files are
    // keyed by all the digests an entry lists (one table for each set of algorithms the entries
    // use, mostly one), so every file under a key is a match and the first not yet taken is the
    // move, however many files share their bytes (a tree of empty files).
    struct TCandidates {
        std::vector<std::uint32_t> Files; // in byte order
        std::size_t Next = 0;             // the files before it are taken
    };
    std::map<unsigned, QHash<QByteArray, TCandidates>> byDigests;
    // The digests of `mask` out of those stored at `at` for `stored`.
    const auto digestKey = [&](std::uint64_t at, unsigned stored, unsigned mask) {
        QByteArray key;
        qsizetype offset = 0;
        for (int a = 0; a < AlgorithmCount; ++a) {
            if (!(stored >> a & 1u))
                continue;
            const qsizetype length = Algorithms[a].HexDigits / 2;
            if (mask >> a & 1u)
                key.append(digests.View(at * DigestUnit + offset, length));
            offset += length;
        }
        return key;
    };
    std::size_t step = 0;
    const auto stopped = [&] { return ++step % 4096 == 0 && task.IsCancelled(); };
    for (TListed& entry : entries) {
        if (entry.State != Gone)
            continue;
        entry.Class = TAuditFinding::Missing;
        auto table = byDigests.find(entry.Mask);
        if (table == byDigests.end()) {
            table = byDigests.emplace(entry.Mask, QHash<QByteArray, TCandidates>{}).first;
            for (std::uint32_t f = 0; f < found.size(); ++f) {
                if (stopped()) {
                    counts.Cancelled = true;
                    return counts;
                }
                if (found[f].State == Hashed)
                    table->second[digestKey(found[f].Digests, unionMask, entry.Mask)].Files.push_back(f);
            }
        }
        if (stopped()) {
            counts.Cancelled = true;
            return counts;
        }
        const auto at = table->second.find(digestKey(entry.Digests, entry.Mask, entry.Mask));
        if (at == table->second.end())
            continue;
        TCandidates& candidates = *at;
        while (candidates.Next < candidates.Files.size() && found[candidates.Files[candidates.Next]].Taken)
            ++candidates.Next;
        if (candidates.Next == candidates.Files.size())
            continue;
        const std::uint32_t best = candidates.Files[candidates.Next++];
        found[best].Taken = true;
        entry.Match = best;
        entry.Class = TAuditFinding::Moved;
    }

    // The counts first, so that a summary can go before the findings.
    for (const TListed& entry : entries)
        ++counts.Classes[entry.Class];
    for (const TNewFile& file : found) {
        if (!file.Taken)
            ++counts.Classes[file.State == Hashed ? TAuditFinding::New : TAuditFinding::Unreadable];
    }
    sink.Counted(counts);

    // The findings: the manifest's order, then the new files.
    // One finding filled anew for each entry, its buffers kept: most entries are unchanged.
    TAuditFinding finding;
    for (std::uint32_t e = 0; e < entries.size(); ++e) {
        const TListed& entry = entries[e];
        finding.Class = entry.Class;
        finding.Name.resize(0);
        finding.Name.append(nameOf(e));
        resolveInto(e, finding.Tried);
        finding.From.resize(0);
        finding.Line = static_cast<int>(entry.Line);
        finding.Error = 0;
        finding.Reason.clear();
        finding.Hashed = entry.State != Kept;
        if (entry.Class == TAuditFinding::Moved) {
            finding.From = finding.Name;
            finding.Name = shownName(found[entry.Match]);
            finding.Tried = pathOf(found[entry.Match]).toByteArray();
        } else if (entry.Class == TAuditFinding::Unreadable) {
            const TFileError& why = errors[e];
            finding.Error = why.Error;
            finding.Reason = why.Reason;
        }
        sink.Finding(finding);
    }
    for (std::uint32_t f = 0; f < found.size(); ++f) {
        if (found[f].Taken)
            continue;
        finding = TAuditFinding{};
        finding.Class = found[f].State == Hashed ? TAuditFinding::New : TAuditFinding::Unreadable;
        finding.Name = shownName(found[f]);
        finding.Tried = pathOf(found[f]).toByteArray();
        if (found[f].State != Hashed) {
            const TFileError& why = errors[static_cast<std::uint32_t>(entries.size() + f)];
            finding.Error = why.Error;
            finding.Reason = why.Reason;
        }
        sink.Finding(finding);
    }
    if (options.Mode == TAuditOptions::Check)
        return counts;

    // The manifest anew, in the form of its first entry: the entries that stand in their order,
    // moved ones at their new names, then the new files.
    const TEntryFormat format = entries.front().Format;
    unsigned hashdeepMask = 0;
    for (int a = 0; a < AlgorithmCount; ++a)
        if ((unionMask >> a & 1u) && !HashdeepColumn(a).isEmpty())
            hashdeepMask |= 1u << a;
    QByteArray out;
    TFileReplacer replacer;
    bool failed = !replacer.Begin(manifest, counts.WriteError);
    if (!failed && format == TEntryFormat::Hashdeep) {
        char* cwd = ::getcwd(nullptr, 0);
        out += HashdeepHeader(hashdeepMask, cwd ? cwd : "", options.Command);
        std::free(cwd);
    }
    // Made once and filled for each line: the writer takes many thousands a second.
    TFileOutcome outcome;
    outcome.Kind = TFileOutcome::Hashed;
    std::array<TDigestValue, AlgorithmCount>& values = outcome.Digests;
    const auto write = [&](QByteArrayView name, std::int64_t size, std::int64_t time, unsigned mask,
                           std::uint64_t at) {
        if (failed)
            return;
        qsizetype offset = 0;
        for (int a = 0; a < AlgorithmCount; ++a) {
            values[a].Length = 0;
            if (!(mask >> a & 1u))
                continue;
            const qsizetype length = Algorithms[a].HexDigits / 2;
            std::memcpy(values[a].Bytes.data(), digests.View(at * DigestUnit + offset, length).data(),
                        static_cast<std::size_t>(length));
            values[a].Length = static_cast<std::uint8_t>(length);
            offset += length;
        }
        switch (format) {
        case TEntryFormat::Hashdeep: {
            const QByteArray line = HashdeepLine(hashdeepMask, size, name, values);
            if (line.isEmpty()) {
                counts.WriteError = -1;
                counts.Unwritable = name.toByteArray();
                failed = true;
                return;
            }
            out += line;
            break;
        }
        case TEntryFormat::Json:
        case TEntryFormat::Report: {
            if (format == TEntryFormat::Report)
                outcome.Path = PathFromBytes(name.toByteArray());
            outcome.Size = std::max<std::int64_t>(size, 0);
            outcome.ModificationTime.reset();
            if (time != NoTime)
                outcome.ModificationTime = static_cast<std::time_t>(time);
            outcome.Computed = mask;
            if (format == TEntryFormat::Json) {
                AppendJsonLine(out, outcome, name);
                break;
            }
            TReportOptions report = TReportOptions::DigestsOnly(mask);
            report.Size = size >= 0;
            report.Time = time != NoTime;
            QByteArray text = PathToBytes(HeaderText(outcome, report) + QStringLiteral("\r\n") +
                                          OutcomeText(outcome, report));
            text.replace("\r\n", "\n");
            out += text + '\n';
            break;
        }
        case TEntryFormat::Sfv:
            if (mask >> AlgCRC32 & 1u) {
                out += name.toByteArray() + ' ' + PathToBytes(values[AlgCRC32].Hex(false)) + '\n';
                break;
            }
            [[fallthrough]];
        case TEntryFormat::Tagged:
        case TEntryFormat::Untagged:
            for (int a = 0; a < AlgorithmCount; ++a) {
                if (mask >> a & 1u)
                    out += format == TEntryFormat::Untagged ? UntaggedLine(name, values[a])
                                                            : TagLine(a, name, values[a]);
            }
            break;
        }
        if (out.size() >= (1 << 20)) {
            failed =
                !replacer.Write(out.constData(), static_cast<std::size_t>(out.size()), counts.WriteError);
            out.resize(0); // its room kept for the next megabyte
        }
    };
    for (std::uint32_t e = 0; e < entries.size(); ++e) {
        const TListed& entry = entries[e];
        if (entry.Class == TAuditFinding::Missing) {
            ++counts.Dropped;
            continue;
        }
        if (entry.Class == TAuditFinding::Moved) {
            const TNewFile& file = found[entry.Match];
            ++counts.Dropped;
            ++counts.Added;
            write(shownName(file), file.Size, file.Time, unionMask, file.Digests);
            continue;
        }
        // Kept as listed: not read, or read and found changed without its time changing, or unreadable.
        if (entry.State == Kept || entry.Class == TAuditFinding::Corrupted ||
            entry.Class == TAuditFinding::Unreadable)
            ++counts.Kept;
        write(nameOf(e), entry.Size, entry.Time, entry.Mask, entry.Digests);
    }
    for (const TNewFile& file : found) {
        if (file.Taken || file.State != Hashed)
            continue;
        ++counts.Added;
        write(shownName(file), file.Size, file.Time, unionMask, file.Digests);
    }
    if (!failed && !out.isEmpty())
        failed = !replacer.Write(out.constData(), static_cast<std::size_t>(out.size()), counts.WriteError);
    if (!failed) {
        replacer.SetModificationTime(started);
        failed = !replacer.Commit(counts.WriteError);
    }
    counts.Written = !failed;
    return counts;
}

} // namespace tavrin
