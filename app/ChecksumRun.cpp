#include "app/ChecksumRun.h"

#include "app/ConsoleProgress.h"
#include "hashrun/HashRun.h"
#include "platform/PathCodec.h"
#include "platform/SystemError.h"
#include "utils/ChecksumLines.h"

#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavrin {

namespace {

// A checksum file larger than this is surely something else named by mistake.
constexpr qint64 ChecksumFileLimit = qint64(1) << 30;
// Files per run: a run's work list holds its paths as texts, so a long list is taken in windows.
constexpr qsizetype RunWindow = 16384;
constexpr std::uint32_t None = UINT32_MAX;

using TFileDone = std::function<void(qsizetype index, const TFileOutcome&)>;

void Write(QByteArrayView bytes, std::FILE* stream) {
    std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

// Why a file gives no digests to compare: empty when every digest of `mask` was computed over the
// whole file.
QString OutcomeError(const TFileOutcome& outcome, unsigned mask) {
    if (outcome.Kind != TFileOutcome::Hashed)
        return FailureReason(outcome);
    for (int a = 0; a < AlgorithmCount; ++a) {
        if ((mask >> a & 1u) && (!outcome.HasDigest(a) || outcome.Digests[a].IsEmpty()))
            return QStringLiteral("the %1 digest could not be computed")
                .arg(QLatin1StringView(QByteArrayView(Algorithms[a].Label)));
    }
    return {};
}

// Hands each file's outcome on as it comes and shows progress on a terminal. The progress counts
// over the whole check: `before` files were hashed by earlier runs, `total` by all of them.
class TDigestSink final : public TConsoleSteps {
public:
    TDigestSink(qsizetype count, qsizetype before, qsizetype total, TFileDone done)
        : Count_(count), Before_(before), Total_(total), Done_(std::move(done)) {}

    void SynchronizeHeader(const TFileOutcome& file) override {
        // What was printed is shown before a file that takes a while: one write per printed line
        // would cost more than reading a small file.
        if (file.Size >= HASH_BLOCK_SIZE)
            std::fflush(stdout);
    }
    void SynchronizeOutcome(const TFileOutcome& outcome) override {
        // The file the run stopped in has no outcome of its own; whether the run was cancelled
        // is the task's to say (HashFiles).
        if (outcome.Kind == TFileOutcome::Cancelled)
            return;
        ClearProgress();
        Done_(outcome.Index, outcome);
    }

private:
    void Draw() override {
        Progress_.Draw(Before_ + Index_, Total_,
                       (Before_ * 100 + Position_ * Count_) / std::max<qsizetype>(Total_, 1));
    }

    const qsizetype Count_, Before_, Total_;
    const TFileDone Done_;
};

// Hashes `paths` in order with the algorithms of `mask` through the report's run; `done` is called
// for each file on the run's thread. False when Ctrl-C cancelled the run.
bool HashFiles(const QStringList& paths, unsigned mask, const sigset_t& watched, qsizetype before,
               qsizetype total, const TFileDone& done) {
    // Only the digests: the header's facts are not gathered.
    TReportOptions options;
    options.Size = options.Ver = options.Time = options.CalcTime = options.Upcase = false;
    for (int a = 0; a < AlgorithmCount; ++a)
        options.Calc[a] = mask >> a & 1u;

    TWorkList work;
    work.FileList = paths;
    TDigestSink sink(paths.size(), before, total, done);
    QThreadPool pool;
    const std::shared_ptr<THashTask> task = StartHashRun(pool, options, work, sink);
    sink.WaitForEnd(watched, *task);
    pool.waitForDone();
    return !sink.Cancelled(*task);
}

// Feeds the file to `reader` as it is read, or returns false with an errno value. Standard input
// for "-". A regular file over the limit is refused before it is read, anything else as soon as
// it has passed it.
bool ReadChecksumFile(const QString& path, TChecksumReader& reader, int& error) {
    const bool stdinput = path == QStringLiteral("-");
    const int fd = stdinput ? STDIN_FILENO : ::open(PathToBytes(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    error = 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > ChecksumFileLimit)
        error = EFBIG;
    std::vector<char> buffer(65536);
    qint64 total = 0;
    while (error == 0) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        total += n;
        if (total > ChecksumFileLimit) {
            error = EFBIG;
            break;
        }
        reader.Feed(QByteArrayView(buffer.data(), n));
    }
    if (!stdinput)
        ::close(fd);
    if (error == 0)
        reader.Finish();
    return error == 0;
}

// Where a checksum file's relative names are taken: its folder, as a prefix; empty for standard
// input and the working folder.
QByteArray NamePrefix(const QString& checksumFile) {
    if (checksumFile == QStringLiteral("-"))
        return {};
    const QByteArray bytes = PathToBytes(checksumFile);
    return bytes.first(bytes.lastIndexOf('/') + 1);
}

// The name as sha256sum -c (coreutils 9.1) prints it: as it is, unless it holds a line feed,
// which would break the line; then escaped (backslash, LF and CR), behind a backslash.
QByteArray ShownName(QByteArrayView name) {
    QByteArray escaped;
    if (!name.contains('\n'))
        return name.toByteArray();
    EscapeName(name, escaped);
    return '\\' + escaped;
}

void Warn(int count, const char* one, const char* many) {
    if (count > 0)
        std::fprintf(stderr, "tavrin-cli: WARNING: %d %s\n", count, count == 1 ? one : many);
}

// Bytes kept for the whole check, in blocks that never move: the names' table points into them.
class TArena {
public:
    std::uint64_t Store(QByteArrayView bytes) {
        if (Blocks_.empty() || Used_ + bytes.size() > BlockSize) {
            Blocks_.push_back(std::make_unique<char[]>(BlockSize));
            Used_ = 0;
        }
        const std::uint64_t at = (Blocks_.size() - 1) * BlockSize + Used_;
        std::memcpy(Blocks_.back().get() + Used_, bytes.data(), static_cast<std::size_t>(bytes.size()));
        Used_ += bytes.size();
        return at;
    }
    QByteArrayView View(std::uint64_t at, qsizetype size) const {
        return {Blocks_[at / BlockSize].get() + at % BlockSize, size};
    }

private:
    // Larger than any line, so that whatever one line holds fits in one block.
    static constexpr qsizetype BlockSize = qsizetype(1) << 20;
    static_assert(BlockSize > MaxChecksumLine);
    std::vector<std::unique_ptr<char[]>> Blocks_;
    qsizetype Used_ = 0;
};

// Every digest is a whole number of these, so an entry's digests are found by a 32-bit index
// over 16 GiB of them.
constexpr std::uint64_t DigestUnit = 4;
static_assert(MaxDigestBytes % DigestUnit == 0 && 4 % DigestUnit == 0);

// One name of one checksum file; those of a file are contiguous.
struct TPath {
    std::uint64_t Name; // in the names' arena
    std::uint32_t NameSize;
    std::uint8_t Mask = 0; // every algorithm its entries ask for
};

// One file to read, however many names and entries it has.
struct TListedFile {
    std::uint32_t Path = None;               // the name it is read by
    std::uint32_t First = None, Last = None; // its entries, linked through TEntry::Next
    std::uint8_t Mask = 0;
};

struct TEntry {
    enum TVerdict : std::uint8_t { Pending, Matched, Mismatched, Unreadable };
    std::uint32_t Path;
    std::uint32_t Digests; // in DigestUnits of the digests' arena: those of Mask, in the table's order
    std::uint32_t Next = None;
    std::uint8_t Mask;
    TVerdict Verdict = Pending;
};
static_assert(sizeof(TEntry) == 16);

// A checksum file's names, each once: open addressing over indexes of the paths, which hold the
// names. Four bytes a slot, at most half of them used.
class TNameTable {
public:
    template <typename TNameOf>
    std::uint32_t Find(QByteArrayView name, std::size_t hash, const TNameOf& nameOf) const {
        if (Slots_.empty())
            return None;
        for (std::size_t i = hash & (Slots_.size() - 1);; i = (i + 1) & (Slots_.size() - 1)) {
            if (Slots_[i] == None || nameOf(Slots_[i]) == name)
                return Slots_[i];
        }
    }
    template <typename TNameOf> void Add(std::uint32_t path, std::size_t hash, const TNameOf& nameOf) {
        if (2 * (Count_ + 1) > Slots_.size()) {
            std::vector<std::uint32_t> old(std::max<std::size_t>(64, 2 * Slots_.size()), None);
            old.swap(Slots_);
            for (std::uint32_t p : old) {
                if (p != None)
                    Put(p, qHash(nameOf(p)));
            }
        }
        Put(path, hash);
        ++Count_;
    }

private:
    void Put(std::uint32_t path, std::size_t hash) {
        std::size_t i = hash & (Slots_.size() - 1);
        while (Slots_[i] != None)
            i = (i + 1) & (Slots_.size() - 1);
        Slots_[i] = path;
    }

    std::vector<std::uint32_t> Slots_;
    std::size_t Count_ = 0;
};

} // namespace

int RunCheck(const QStringList& checksumFiles, bool quiet) {
    // Kept compactly, for lists of millions of entries: not the lines, only each distinct name
    // once and each entry's digests as bytes (shared with the entry before when they repeat it).
    // Deques, because they grow without copying.
    TArena names, digests;
    std::deque<TPath> paths;
    std::deque<TEntry> entries;
    QList<QByteArray> prefixes;         // per checksum file
    std::vector<std::uint32_t> listEnd; // per checksum file, the end of its paths
    bool badList = false;
    bool tooMany = false;
    int malformed = 0;
    const auto nameOf = [&](std::uint32_t p) { return names.View(paths[p].Name, paths[p].NameSize); };

    for (const QString& checksumFile : checksumFiles) {
        const QByteArray shown = PathToBytes(checksumFile);
        const std::size_t pathsBefore = paths.size(), entriesBefore = entries.size();
        TNameTable table;
        TChecksumReader reader(
            [&](const TChecksumEntry& entry) {
                const std::size_t hash = qHash(QByteArrayView(entry.Name));
                std::uint32_t path = table.Find(entry.Name, hash, nameOf);
                if (path == None) {
                    if (paths.size() >= None - 1) {
                        tooMany = true;
                        return;
                    }
                    path = static_cast<std::uint32_t>(paths.size());
                    paths.push_back({names.Store(entry.Name), static_cast<std::uint32_t>(entry.Name.size())});
                    table.Add(path, hash, nameOf);
                }
                const unsigned mask = entry.AlgorithmMask();
                std::array<char, AlgorithmCount * MaxDigestBytes> bytes;
                qsizetype size = 0;
                for (int a = 0; a < AlgorithmCount; ++a) {
                    if (mask >> a & 1u) {
                        std::memcpy(bytes.data() + size, entry.Digests[a].Bytes.data(),
                                    entry.Digests[a].Length);
                        size += entry.Digests[a].Length;
                    }
                }
                const QByteArrayView expected(bytes.data(), size);
                paths[path].Mask |= static_cast<std::uint8_t>(mask);
                if (!entries.empty() && entries.size() > entriesBefore && entries.back().Path == path &&
                    entries.back().Mask == mask &&
                    digests.View(entries.back().Digests * DigestUnit, size) == expected) {
                    entries.push_back(entries.back());
                    return;
                }
                const std::uint64_t at = digests.Store(expected) / DigestUnit;
                if (at > None || entries.size() >= None - 1) {
                    tooMany = true;
                    return;
                }
                entries.push_back(
                    {path, static_cast<std::uint32_t>(at), None, static_cast<std::uint8_t>(mask)});
            },
            [&](int line) {
                std::fprintf(stderr, "tavrin-cli: %s: %d: improperly formatted checksum line\n",
                             shown.constData(), line);
                ++malformed;
            });
        int error = 0;
        const bool read = ReadChecksumFile(checksumFile, reader, error);
        if (tooMany) {
            std::fprintf(stderr, "tavrin-cli: %s: too many entries to check at once\n", shown.constData());
            return 2;
        }
        if (read && entries.size() == entriesBefore)
            std::fprintf(stderr, "tavrin-cli: %s: no properly formatted checksum lines found\n",
                         shown.constData());
        else if (!read)
            std::fprintf(stderr, "tavrin-cli: %s: %s\n", shown.constData(),
                         SystemErrorText(error).toUtf8().constData());
        if (!read || entries.size() == entriesBefore) {
            // A list that cannot be read whole checks nothing.
            paths.resize(pathsBefore);
            entries.resize(entriesBefore);
            badList = true;
        }
        prefixes.append(NamePrefix(checksumFile));
        listEnd.push_back(static_cast<std::uint32_t>(paths.size()));
    }

    // The files to read: names that reach the same file share it, and each file's entries are
    // linked in list order.
    const auto resolved = [&](std::size_t p) {
        const QByteArrayView name = nameOf(static_cast<std::uint32_t>(p));
        if (name.startsWith('/'))
            return name.toByteArray();
        const auto list = std::upper_bound(listEnd.begin(), listEnd.end(), p) - listEnd.begin();
        return QByteArray(prefixes.at(list)).append(name);
    };
    const std::vector<std::uint32_t> fileOf = GroupSameFiles(paths.size(), resolved);
    std::vector<TListedFile> files(fileOf.empty() ? 0 : *std::max_element(fileOf.begin(), fileOf.end()) + 1);
    for (std::size_t p = 0; p < paths.size(); ++p) {
        TListedFile& file = files[fileOf[p]];
        if (file.Path == None)
            file.Path = static_cast<std::uint32_t>(p);
        file.Mask |= paths[p].Mask;
    }
    for (std::size_t e = 0; e < entries.size(); ++e) {
        TListedFile& file = files[fileOf[entries[e].Path]];
        (file.First == None ? file.First : entries[file.Last].Next) = static_cast<std::uint32_t>(e);
        file.Last = static_cast<std::uint32_t>(e);
    }

    int mismatched = 0;
    int unreadable = 0;
    QHash<std::uint32_t, QString> errors; // why a file gave no digests to compare
    std::size_t next = 0;
    // Entries are printed in their order, each as soon as its file is done.
    const auto printReady = [&] {
        for (; next < entries.size() && entries[next].Verdict != TEntry::Pending; ++next) {
            const TEntry& entry = entries[next];
            const QByteArray name = ShownName(nameOf(entry.Path));
            switch (entry.Verdict) {
            case TEntry::Unreadable:
                ++unreadable;
                std::fflush(stdout);
                std::fprintf(stderr, "tavrin-cli: %s: %s\n", name.constData(),
                             errors.value(fileOf[entry.Path]).toUtf8().constData());
                Write(name + ": FAILED open or read\n", stdout);
                break;
            case TEntry::Mismatched:
                ++mismatched;
                Write(name + ": FAILED\n", stdout);
                break;
            default:
                if (!quiet)
                    Write(name + ": OK\n", stdout);
            }
        }
    };
    // The verdicts of every entry of a file, from its outcome.
    const auto fileDone = [&](std::uint32_t f, const TFileOutcome& outcome, unsigned mask) {
        const QString error = OutcomeError(outcome, mask);
        if (!error.isEmpty())
            errors.insert(f, error);
        for (std::uint32_t e = files[f].First; e != None; e = entries[e].Next) {
            TEntry& entry = entries[e];
            if (!error.isEmpty()) {
                entry.Verdict = TEntry::Unreadable;
                continue;
            }
            bool match = true;
            qsizetype at = 0;
            for (int a = 0; a < AlgorithmCount; ++a) {
                if (entry.Mask >> a & 1u) {
                    const TDigestValue& computed = outcome.Digests[a];
                    const qsizetype length = Algorithms[a].HexDigits / 2;
                    match = match && computed.Length == length &&
                            digests.View(entry.Digests * DigestUnit + at, length) ==
                                QByteArrayView(computed.Bytes.data(), length);
                    at += length;
                }
            }
            entry.Verdict = match ? TEntry::Matched : TEntry::Mismatched;
        }
        printReady();
    };

    if (!files.empty()) {
        const sigset_t watched = WatchedSignals();
        pthread_sigmask(SIG_BLOCK, &watched, nullptr);
        // Files in the order they are first listed, a window at a time; in each window one run
        // per set of algorithms, so that each file is read once with only what it needs.
        const auto total = static_cast<qsizetype>(files.size());
        for (qsizetype start = 0; start < total; start += RunWindow) {
            const qsizetype end = std::min(start + RunWindow, total);
            QList<unsigned> masks;
            for (qsizetype f = start; f < end; ++f) {
                if (!masks.contains(files[f].Mask))
                    masks.append(files[f].Mask);
            }
            qsizetype before = start;
            for (unsigned mask : masks) {
                QStringList work;
                std::vector<std::uint32_t> indexes;
                for (qsizetype f = start; f < end; ++f) {
                    if (files[f].Mask == mask) {
                        work.append(PathFromBytes(resolved(files[f].Path)));
                        indexes.push_back(static_cast<std::uint32_t>(f));
                    }
                }
                const bool finished = HashFiles(work, mask, watched, before, total,
                                                [&](qsizetype index, const TFileOutcome& outcome) {
                                                    fileDone(indexes[index], outcome, mask);
                                                });
                if (!finished) {
                    std::fflush(stdout);
                    return 130;
                }
                before += work.size();
            }
        }
    }
    std::fflush(stdout);

    Warn(malformed, "line is improperly formatted", "lines are improperly formatted");
    Warn(unreadable, "listed file could not be read", "listed files could not be read");
    Warn(mismatched, "computed checksum did NOT match", "computed checksums did NOT match");
    if (badList)
        return 2;
    return mismatched > 0 || unreadable > 0 ? 1 : 0;
}

int RunTagLines(const QStringList& paths, const TReportOptions& options, const sigset_t& watched) {
    const unsigned mask = options.AlgorithmMask();
    if (mask == 0) {
        std::fputs("tavrin-cli: no digest is selected in the settings\n", stderr);
        return 2;
    }
    int failures = 0;
    const auto done = [&](qsizetype index, const TFileOutcome& outcome) {
        const QByteArray name = PathToBytes(paths.at(index));
        const QString error = OutcomeError(outcome, mask);
        if (!error.isEmpty()) {
            ++failures;
            std::fflush(stdout);
            std::fprintf(stderr, "tavrin-cli: %s: %s\n", ShownName(name).constData(),
                         error.toUtf8().constData());
            return;
        }
        for (int a = 0; a < AlgorithmCount; ++a) {
            if (mask >> a & 1u)
                Write(TagLine(a, name, outcome.Digests[a]), stdout);
        }
    };
    const bool finished = HashFiles(paths, mask, watched, 0, paths.size(), done);
    std::fflush(stdout);
    if (!finished)
        return 130;
    return failures > 0 ? 1 : 0;
}

} // namespace tavrin
