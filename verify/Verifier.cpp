#include "verify/Verifier.h"

#include "hashrun/HashRun.h"
#include "platform/PathCodec.h"
#include "platform/StandardStreams.h"
#include "utils/ChecksumLines.h"

#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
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

// Hands each file's outcome on as it comes, and the progress over the whole check: `before` files
// were hashed by earlier runs, `total` by all of them. The end of the run wakes Wait.
class TDigestSink final : public THashRunSink {
public:
    TDigestSink(qsizetype count, qsizetype before, qsizetype total, TVerifySink& sink, TFileDone done)
        : Count_(count), Before_(before), Total_(total), Sink_(sink), Done_(std::move(done)) {}

    void SynchronizeHeader(const TFileOutcome& file) override { Sink_.Reading(file.Size); }
    void SynchronizeOutcome(const TFileOutcome& outcome) override {
        // The file the run stopped in has no outcome of its own.
        if (outcome.Kind != TFileOutcome::Cancelled)
            Done_(outcome.Index, outcome);
    }
    void SynchronizeProBarTxt(std::int32_t index) override {
        Index_ = index;
        Report();
    }
    void FileFailureProgressStep(const TRunState& run) override {
        Position_ = ClampPosition(RoundPosition(FileFailureFormula(run)));
        Report();
    }
    void BlockProgressStep(const TRunState& run) override {
        Position_ = ClampPosition(RoundPosition(BlockFormula(run)));
        Report();
    }
    bool EndOfRunStep(const TRunState&, bool mayContinue) override {
        std::lock_guard lock(M_);
        EndedEarly_ = !mayContinue;
        Ended_ = true;
        Cv_.notify_all();
        return true;
    }

    // Waits for the run's end; false when it stopped before the list's end.
    bool Wait() {
        std::unique_lock lock(M_);
        Cv_.wait(lock, [this] { return Ended_; });
        return !EndedEarly_;
    }

private:
    void Report() {
        Sink_.Progress(
            Before_ + Index_, Total_,
            static_cast<int>((Before_ * 100 + Position_ * Count_) / std::max<qsizetype>(Total_, 1)));
    }

    const qsizetype Count_, Before_, Total_;
    TVerifySink& Sink_;
    const TFileDone Done_;
    std::int32_t Index_ = 0;
    std::int64_t Position_ = 0;
    std::mutex M_;
    std::condition_variable Cv_;
    bool Ended_ = false, EndedEarly_ = false;
};

// Hashes `paths` in order with the algorithms of `mask` through the report's run; `done` is called
// for each file on the run's thread. False when the task cancelled the run.
bool HashFiles(const QStringList& paths, unsigned mask, qsizetype before, qsizetype total, TVerifySink& sink,
               TVerifyTask& task, const TFileDone& done) {
    // Only the digests: the header's facts are not gathered.
    const TReportOptions options = TReportOptions::DigestsOnly(mask);

    TWorkList work;
    work.FileList = paths;
    TDigestSink steps(paths.size(), before, total, sink, done);
    QThreadPool pool;
    task.SetRun(StartHashRun(pool, options, work, steps));
    const bool finished = steps.Wait();
    pool.waitForDone();
    task.SetRun(nullptr);
    return finished && !task.IsCancelled();
}

// Feeds the file to `reader` as it is read, or returns false with an errno value. Standard input
// for "-". A regular file over the limit is refused before it is read, anything else as soon as
// it has passed it.
bool ReadChecksumFile(const QString& path, bool regularOnly, TChecksumReader& reader, const TVerifyTask& task,
                      int& error) {
    const bool stdinput = path == QStringLiteral("-") && !regularOnly;
    if (stdinput && StandardInputWasClosed()) {
        error = EBADF;
        return false;
    }
    // Not blocking at the open: a FIFO would wait there for a writer.
    const int fd = stdinput ? STDIN_FILENO
                            : ::open(PathToBytes(path).constData(),
                                     O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
    if (fd < 0) {
        error = errno;
        return false;
    }
    error = 0;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (regularOnly && !(known && S_ISREG(st.st_mode)))
        error = NotRegularList;
    else if (known && S_ISREG(st.st_mode) && st.st_size > ChecksumFileLimit)
        error = EFBIG;
    if (error == 0)
        FeedChecksumReader(fd, ChecksumFileLimit, reader, error,
                           [&task](QByteArrayView) { return !task.IsCancelled(); });
    if (!stdinput)
        ::close(fd);
    return error == 0;
}

// A list handed over as a descriptor (standard input, a shell's <(cmd)) has no folder of its own:
// the folder its path names is the system's, not the list's.
bool IsPipedList(const QString& checksumFile) {
    if (checksumFile == QStringLiteral("-") || checksumFile == QStringLiteral("/dev/stdin"))
        return true;
    for (const QLatin1StringView folder :
         {QLatin1StringView("/dev/fd/"), QLatin1StringView("/proc/self/fd/")}) {
        if (!checksumFile.startsWith(folder) || checksumFile.size() == folder.size())
            continue;
        const QStringView number = QStringView(checksumFile).sliced(folder.size());
        if (std::all_of(number.begin(), number.end(),
                        [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            return true;
    }
    return false;
}

// Where a checksum file's relative names are taken, as a prefix: its folder, or the folder asked
// for; empty for the working folder.
QByteArray NamePrefix(const QString& checksumFile, const TVerifyOptions& options) {
    if (options.FromFolder) {
        if (options.BaseFolder.isEmpty() || options.BaseFolder.endsWith('/'))
            return options.BaseFolder;
        return options.BaseFolder + '/';
    }
    if (IsPipedList(checksumFile))
        return {};
    const QByteArray bytes = PathToBytes(checksumFile);
    return bytes.first(bytes.lastIndexOf('/') + 1);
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
    std::uint32_t Mask = 0; // every algorithm its entries ask for
};

// One file to read, however many names and entries it has.
struct TListedFile {
    std::uint32_t Path = None;               // the name it is read by
    std::uint32_t First = None, Last = None; // its entries, linked through TEntry::Next
    std::uint32_t Mask = 0;
};

struct TEntry {
    enum TState : std::uint8_t { Pending, Matched, Mismatched, Unreadable, Missing };
    std::uint32_t Path;
    std::uint32_t Digests; // in DigestUnits of the digests' arena: those of Mask, in the table's order
    std::uint32_t Next = None;
    std::uint32_t Line;
    // Both in one word: a list may hold millions of entries.
    std::uint32_t Mask : 24;
    TState State : 8 = Pending;
};
static_assert(AlgorithmCount <= 24);
static_assert(sizeof(TEntry) == 20);

// Why a file could not be read: its errno and the system's words.
struct TFileError {
    int Error = 0;
    QString Reason;
};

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

void TVerifyTask::Cancel() {
    Cancelled_.store(true);
    std::lock_guard lock(M_);
    if (Run_)
        Run_->Cancel();
}

void TVerifyTask::SetRun(std::shared_ptr<THashTask> run) {
    std::lock_guard lock(M_);
    Run_ = std::move(run);
    if (Run_ && Cancelled_.load())
        Run_->Cancel();
}

TVerifyCounts Verify(const QStringList& checksumFiles, const TVerifyOptions& options, TVerifySink& sink,
                     TVerifyTask& task) {
    TVerifyCounts counts;
    // Kept compactly, for lists of millions of entries: not the lines, only each distinct name
    // once and each entry's digests as bytes (shared with the entry before when they repeat it).
    // Deques, because they grow without copying.
    TArena names, digests;
    std::deque<TPath> paths;
    std::deque<TEntry> entries;
    QList<QByteArray> prefixes;         // per checksum file
    std::vector<std::uint32_t> listEnd; // per checksum file, the end of its paths
    const auto nameOf = [&](std::uint32_t p) { return names.View(paths[p].Name, paths[p].NameSize); };

    for (int list = 0; list < checksumFiles.size(); ++list) {
        const QString& checksumFile = checksumFiles.at(list);
        const std::size_t pathsBefore = paths.size(), entriesBefore = entries.size();
        TNameTable table;
        TChecksumReader reader(
            [&](const TChecksumEntry& entry) {
                const std::size_t hash = qHash(QByteArrayView(entry.Name));
                std::uint32_t path = table.Find(entry.Name, hash, nameOf);
                if (path == None) {
                    if (paths.size() >= None - 1) {
                        counts.TooMany = true;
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
                const auto line = static_cast<std::uint32_t>(entry.Line);
                paths[path].Mask |= static_cast<std::uint32_t>(mask);
                if (!entries.empty() && entries.size() > entriesBefore && entries.back().Path == path &&
                    entries.back().Mask == mask &&
                    digests.View(entries.back().Digests * DigestUnit, size) == expected) {
                    entries.push_back(entries.back());
                    entries.back().Line = line;
                    return;
                }
                const std::uint64_t at = digests.Store(expected) / DigestUnit;
                if (at > None || entries.size() >= None - 1) {
                    counts.TooMany = true;
                    return;
                }
                TEntry added{path, static_cast<std::uint32_t>(at), None, line, 0};
                added.Mask = mask & 0xFFFFFFu;
                entries.push_back(added);
            },
            [&](int line) {
                ++counts.Malformed;
                sink.Malformed(list, line);
            },
            options.Preferred != 0 ? options.Preferred : AlgorithmsNamedBy(PathToBytes(checksumFile)));
        int error = 0;
        const bool read = ReadChecksumFile(checksumFile, options.RegularListsOnly, reader, task, error);
        if (task.IsCancelled()) {
            counts.Cancelled = true;
            return counts;
        }
        if (counts.TooMany) {
            sink.ListTooLong(list);
            return counts;
        }
        if (!read)
            sink.ListUnreadable(list, error);
        else if (entries.size() == entriesBefore)
            sink.ListEmpty(list);
        if (!read || entries.size() == entriesBefore) {
            // A list that cannot be read whole checks nothing.
            paths.resize(pathsBefore);
            entries.resize(entriesBefore);
            counts.BadList = true;
        }
        prefixes.append(NamePrefix(checksumFile, options));
        listEnd.push_back(static_cast<std::uint32_t>(paths.size()));
    }

    // The files to read: names that reach the same file share it, and each file's entries are
    // linked in list order.
    const auto listOf = [&](std::size_t p) {
        return static_cast<int>(std::upper_bound(listEnd.begin(), listEnd.end(), p) - listEnd.begin());
    };
    const auto resolved = [&](std::size_t p) {
        const QByteArrayView name = nameOf(static_cast<std::uint32_t>(p));
        if (name.startsWith('/'))
            return name.toByteArray();
        return QByteArray(prefixes.at(listOf(p))).append(name);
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

    QHash<std::uint32_t, TFileError> errors; // why a file gave no digests to compare
    std::size_t next = 0;
    // Entries are handed on in their order, each as soon as its file is done.
    const auto handReady = [&] {
        for (; next < entries.size() && entries[next].State != TEntry::Pending; ++next) {
            const TEntry& entry = entries[next];
            TVerdict verdict;
            verdict.Name = nameOf(entry.Path);
            verdict.Tried = resolved(entry.Path);
            verdict.List = listOf(entry.Path);
            verdict.Line = static_cast<int>(entry.Line);
            verdict.Algorithms = entry.Mask;
            switch (entry.State) {
            case TEntry::Missing:
            case TEntry::Unreadable: {
                const TFileError& why = errors[fileOf[entry.Path]];
                verdict.Kind = entry.State == TEntry::Missing ? TVerdict::Missing : TVerdict::Unreadable;
                verdict.Error = why.Error;
                verdict.Reason = why.Reason;
                ++(entry.State == TEntry::Missing ? counts.Missing : counts.Unreadable);
                break;
            }
            case TEntry::Mismatched:
                verdict.Kind = TVerdict::Mismatched;
                ++counts.Mismatched;
                break;
            default:
                verdict.Kind = TVerdict::Matched;
                ++counts.Matched;
            }
            sink.Verdict(verdict);
        }
    };
    // The verdicts of every entry of a file, from its outcome.
    const auto fileDone = [&](std::uint32_t f, const TFileOutcome& outcome, unsigned mask) {
        const QString error = OutcomeError(outcome, mask);
        const bool missing = outcome.Kind == TFileOutcome::OpenFailed && outcome.Error == ENOENT;
        if (!error.isEmpty())
            errors.insert(f, {outcome.Kind == TFileOutcome::Hashed ? 0 : outcome.Error, error});
        for (std::uint32_t e = files[f].First; e != None; e = entries[e].Next) {
            TEntry& entry = entries[e];
            if (!error.isEmpty()) {
                entry.State = missing ? TEntry::Missing : TEntry::Unreadable;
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
            entry.State = match ? TEntry::Matched : TEntry::Mismatched;
        }
        handReady();
    };

    // Files in the order they are first listed, a window at a time; in each window one run per set
    // of algorithms, so that each file is read once with only what it needs.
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
            const bool finished = HashFiles(work, mask, before, total, sink, task,
                                            [&](qsizetype index, const TFileOutcome& outcome) {
                                                fileDone(indexes[index], outcome, mask);
                                            });
            if (!finished) {
                counts.Cancelled = true;
                return counts;
            }
            before += work.size();
        }
    }
    return counts;
}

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

QByteArray CheckedName(QByteArrayView name) {
    QByteArray escaped;
    if (!name.contains('\n'))
        return name.toByteArray();
    EscapeName(name, escaped);
    return '\\' + escaped;
}

QByteArray VerdictLine(const TVerdict& verdict) {
    QByteArray line = CheckedName(verdict.Name);
    switch (verdict.Kind) {
    case TVerdict::Matched:
        return line + ": OK\n";
    case TVerdict::Mismatched:
        return line + ": FAILED\n";
    case TVerdict::Unreadable:
    case TVerdict::Missing:
        break;
    }
    return line + ": FAILED open or read\n";
}

} // namespace tavrin
