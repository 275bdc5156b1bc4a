#include "verify/Verifier.h"

#include "verify/VerifyParts.h"

#include "hashrun/HashRun.h"
#include "platform/PathCodec.h"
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
    std::uint32_t Path = NoIndex;                  // the name it is read by
    std::uint32_t First = NoIndex, Last = NoIndex; // its entries, linked through TEntry::Next
    std::uint32_t Mask = 0;
};

struct TEntry {
    enum TState : std::uint8_t { Pending, Matched, Mismatched, Unreadable, Missing };
    std::uint32_t Path;
    std::uint32_t Digests; // in DigestUnits of the digests' arena: those of Mask, in the table's order
    std::uint32_t Next = NoIndex;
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
                const std::size_t hash = NameHash(entry.Name);
                std::uint32_t path = table.Find(entry.Name, hash, nameOf);
                if (path == NoIndex) {
                    if (paths.size() >= NoIndex - 1) {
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
                if (at > NoIndex || entries.size() >= NoIndex - 1) {
                    counts.TooMany = true;
                    return;
                }
                TEntry added{path, static_cast<std::uint32_t>(at), NoIndex, line, 0};
                added.Mask = mask & 0xFFFFFFu;
                entries.push_back(added);
            },
            [&](int line) {
                ++counts.Malformed;
                sink.Malformed(list, line);
            },
            options.Preferred != 0 ? options.Preferred : AlgorithmsNamedBy(PathToBytes(checksumFile)));
        TSignedList signedList;
        if (options.CheckSignatures) {
            signedList =
                CheckListSignature(checksumFile, options.Keys, [&task] { return task.IsCancelled(); });
            if (task.IsCancelled()) {
                // Stopped while GnuPG ran: the list is not proven, and the report says so.
                if (signedList.Verdict.Kind != TSignatureVerdict::NoSignature)
                    sink.Signature(list, signedList.Verdict);
                counts.Cancelled = true;
                return counts;
            }
        }
        int error = 0;
        bool read = true;
        if (signedList.HasText) {
            // The bytes whose signature was checked, or a clearsigned list's signed text.
            reader.Feed(signedList.Text);
            reader.Finish();
            signedList.Text.clear();
        } else {
            read = ReadChecksumFile(checksumFile, options.RegularListsOnly, reader, task, error);
        }
        if (task.IsCancelled()) {
            counts.Cancelled = true;
            return counts;
        }
        if (counts.TooMany) {
            sink.ListTooLong(list);
            return counts;
        }
        if (read && options.CheckSignatures)
            sink.Signature(list, signedList.Verdict);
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
        if (file.Path == NoIndex)
            file.Path = static_cast<std::uint32_t>(p);
        file.Mask |= paths[p].Mask;
    }
    for (std::size_t e = 0; e < entries.size(); ++e) {
        TListedFile& file = files[fileOf[entries[e].Path]];
        (file.First == NoIndex ? file.First : entries[file.Last].Next) = static_cast<std::uint32_t>(e);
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
        for (std::uint32_t e = files[f].First; e != NoIndex; e = entries[e].Next) {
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
