#include "ChecksumRun.h"

#include "ChecksumLines.h"
#include "ConsoleProgress.h"
#include "HashRun.h"
#include "PathCodec.h"
#include "SystemError.h"

#include <QHash>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>

namespace tavrin {

namespace {

// A checksum file larger than this is surely something else named by mistake.
constexpr qsizetype ChecksumFileLimit = qsizetype(1) << 30;

using TFileDone = std::function<void(qsizetype index, const TFileOutcome&)>;

sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaddset(&set, s);
    return set;
}

void Write(const QByteArray& bytes, std::FILE* stream) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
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

// Hands each file's outcome on as it comes and shows progress on a terminal.
class TDigestSink final : public THashRunSink {
public:
    TDigestSink(qsizetype count, TFileDone done) : Count_(count), Done_(std::move(done)) {}

    void SynchronizeHeader(const TFileOutcome&) override {}
    void SynchronizeOutcome(const TFileOutcome& outcome) override {
        // The file the run stopped in has no outcome of its own; whether the run was cancelled
        // is the task's to say (HashFiles).
        if (outcome.Kind == TFileOutcome::Cancelled)
            return;
        ClearProgress();
        Done_(outcome.Index, outcome);
    }
    void SynchronizeProBarTxt(std::int32_t index) override {
        Index_ = index;
        DrawProgress();
    }
    void FileFailureProgressStep(const TRunState& run) override {
        Position_ = ClampPosition(RoundPosition(FileFailureFormula(run)));
        DrawProgress();
    }
    void BlockProgressStep(const TRunState& run) override {
        Position_ = ClampPosition(RoundPosition(BlockFormula(run)));
        DrawProgress();
    }
    bool EndOfRunStep(const TRunState&, bool mayContinue) override {
        Progress_.EndRun(mayContinue);
        return true;
    }

    void WaitForEnd(const sigset_t& watched, THashTask& task) { Progress_.WaitForEnd(watched, task); }
    bool Cancelled(const THashTask& task) const { return Progress_.Cancelled(task); }
    void ClearProgress() { Progress_.Clear(); }

private:
    void DrawProgress() { Progress_.Draw(Index_, Count_, Position_); }

    const qsizetype Count_;
    const TFileDone Done_;
    TConsoleProgress Progress_;
    std::int32_t Index_ = 0;
    std::int64_t Position_ = 0;
};

// Hashes `paths` in order with the algorithms of `mask` through the report's run; `done` is called
// for each file on the run's thread. False when Ctrl-C cancelled the run.
bool HashFiles(const QStringList& paths, unsigned mask, const sigset_t& watched, const TFileDone& done) {
    // Only the digests: the header's facts are not gathered.
    TReportOptions options;
    options.Size = options.Ver = options.Time = options.CalcTime = options.Upcase = false;
    for (int a = 0; a < AlgorithmCount; ++a)
        options.Calc[a] = mask >> a & 1u;

    TWorkList work;
    work.FileList = paths;
    TDigestSink sink(paths.size(), done);
    QThreadPool pool;
    const std::shared_ptr<THashTask> task = StartHashRun(pool, options, work, sink);
    sink.WaitForEnd(watched, *task);
    pool.waitForDone();
    return !sink.Cancelled(*task);
}

// The whole file, or false with an errno value. Standard input for "-".
bool ReadChecksumFile(const QString& path, QByteArray& data, int& error) {
    const bool stdinput = path == QStringLiteral("-");
    const int fd = stdinput ? STDIN_FILENO : ::open(PathToBytes(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    data.clear();
    char buffer[65536];
    error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        if (data.size() + n > ChecksumFileLimit) {
            error = EFBIG;
            break;
        }
        data.append(buffer, n);
    }
    if (!stdinput)
        ::close(fd);
    return error == 0;
}

// A name beside its checksum file unless it is absolute.
QString Resolve(const QString& checksumFile, const QString& name) {
    if (name.startsWith(u'/') || checksumFile == QStringLiteral("-"))
        return name;
    const qsizetype slash = checksumFile.lastIndexOf(u'/');
    if (slash < 0)
        return name;
    return checksumFile.first(slash + 1) + name;
}

// The name as coreutils prints it in its check lines: escaped, behind a backslash, when needed.
QByteArray ShownName(const QString& name) {
    QByteArray escaped;
    return EscapeName(PathToBytes(name), escaped) ? '\\' + escaped : escaped;
}

void Warn(int count, const char* one, const char* many) {
    if (count > 0)
        std::fprintf(stderr, "tavrin-cli: WARNING: %d %s\n", count, count == 1 ? one : many);
}

} // namespace

int RunCheck(const QStringList& checksumFiles, bool quiet) {
    struct TListed {
        QString Name;
        TDigestSet Digests;
        qsizetype File; // index into `files`
    };
    QList<TListed> listed;
    QStringList files;     // each file once, as it will be opened
    QList<unsigned> masks; // per file, every algorithm one of its entries asks for
    QHash<QString, qsizetype> fileIndex;
    bool badList = false;
    int malformed = 0;

    for (const QString& checksumFile : checksumFiles) {
        const QByteArray shown = PathToBytes(checksumFile);
        QByteArray data;
        int error = 0;
        if (!ReadChecksumFile(checksumFile, data, error)) {
            std::fprintf(stderr, "tavrin-cli: %s: %s\n", shown.constData(),
                         SystemErrorText(error).toUtf8().constData());
            badList = true;
            continue;
        }
        const TChecksumList list = ParseChecksumFile(data);
        for (int line : list.MalformedLines)
            std::fprintf(stderr, "tavrin-cli: %s: %d: improperly formatted checksum line\n",
                         shown.constData(), line);
        malformed += static_cast<int>(list.MalformedLines.size());
        if (list.Entries.isEmpty()) {
            std::fprintf(stderr, "tavrin-cli: %s: no properly formatted checksum lines found\n",
                         shown.constData());
            badList = true;
            continue;
        }
        for (const TChecksumEntry& entry : list.Entries) {
            const QString path = Resolve(checksumFile, entry.Name);
            auto it = fileIndex.constFind(path);
            if (it == fileIndex.cend()) {
                it = fileIndex.insert(path, files.size());
                files.append(path);
                masks.append(0);
            }
            masks[*it] |= entry.AlgorithmMask();
            listed.append({entry.Name, entry.Digests, *it});
        }
    }

    // What the run computed for each file, kept until its entries are printed.
    struct TComputed {
        QString Error; // why it gave no digests to compare
        TDigestSet Digests;
    };
    int mismatched = 0;
    int unreadable = 0;
    std::vector<std::optional<TComputed>> outcomes(static_cast<std::size_t>(files.size()));
    qsizetype next = 0;
    // Entries are printed in their order, each as soon as its file is done.
    const auto printReady = [&] {
        for (; next < listed.size(); ++next) {
            const TListed& entry = listed.at(next);
            const std::optional<TComputed>& outcome = outcomes[static_cast<std::size_t>(entry.File)];
            if (!outcome)
                break;
            const QByteArray name = ShownName(entry.Name);
            if (!outcome->Error.isEmpty()) {
                ++unreadable;
                std::fflush(stdout);
                std::fprintf(stderr, "tavrin-cli: %s: %s\n", name.constData(),
                             outcome->Error.toUtf8().constData());
                Write(name + ": FAILED open or read\n", stdout);
                continue;
            }
            bool match = true;
            for (int a = 0; a < AlgorithmCount; ++a) {
                if (!entry.Digests[a].isEmpty() && entry.Digests[a] != outcome->Digests[a])
                    match = false;
            }
            if (!match) {
                ++mismatched;
                Write(name + ": FAILED\n", stdout);
            } else if (!quiet) {
                Write(name + ": OK\n", stdout);
            }
        }
        std::fflush(stdout);
    };

    if (!files.isEmpty()) {
        const sigset_t watched = WatchedSignals();
        pthread_sigmask(SIG_BLOCK, &watched, nullptr);
        // One run per set of algorithms, so each file is read once with only what it needs.
        QList<unsigned> runMasks;
        for (unsigned mask : masks) {
            if (!runMasks.contains(mask))
                runMasks.append(mask);
        }
        for (unsigned mask : runMasks) {
            QStringList paths;
            QList<qsizetype> indexes;
            for (qsizetype i = 0; i < files.size(); ++i) {
                if (masks.at(i) == mask) {
                    paths.append(files.at(i));
                    indexes.append(i);
                }
            }
            const bool finished =
                HashFiles(paths, mask, watched, [&](qsizetype index, const TFileOutcome& outcome) {
                    TComputed computed;
                    computed.Error = OutcomeError(outcome, mask);
                    if (computed.Error.isEmpty())
                        for (int a = 0; a < AlgorithmCount; ++a)
                            if (mask >> a & 1u)
                                computed.Digests[a] = outcome.Digests[a].Hex(false);
                    outcomes[static_cast<std::size_t>(indexes.at(index))] = std::move(computed);
                    printReady();
                });
            if (!finished)
                return 130;
        }
    }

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
    const bool finished = HashFiles(paths, mask, watched, [&](qsizetype index, const TFileOutcome& outcome) {
        const QString& name = paths.at(index);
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
                Write(TagLine(a, name, outcome.Digests[a].Hex(false)), stdout);
        }
        std::fflush(stdout);
    });
    if (!finished)
        return 130;
    return failures > 0 ? 1 : 0;
}

} // namespace tavrin
