#include "app/ChecksumRun.h"

#include "app/ConsoleProgress.h"
#include "hashrun/HashRun.h"
#include "platform/PathCodec.h"
#include "platform/SystemError.h"
#include "utils/ChecksumLines.h"
#include "verify/Verifier.h"

#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>

namespace tavrin {

namespace {

using TFileDone = std::function<void(qsizetype index, const TFileOutcome&)>;

void Write(QByteArrayView bytes, std::FILE* stream) {
    std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), stream);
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

void Warn(long long count, const char* one, const char* many) {
    if (count > 0)
        std::fprintf(stderr, "tavrin-cli: WARNING: %lld %s\n", count, count == 1 ? one : many);
}

// Words the verifier's findings as sha256sum -c does: verdicts on standard output, reasons and
// problems on standard error, progress on a terminal.
class TConsoleVerdicts final : public TVerifySink {
public:
    TConsoleVerdicts(const QStringList& lists, bool quiet) : Quiet_(quiet) {
        for (const QString& list : lists)
            Lists_.append(PathToBytes(list));
    }

    void Verdict(const TVerdict& verdict) override {
        Progress_.Clear();
        switch (verdict.Kind) {
        case TVerdict::Unreadable:
        case TVerdict::Missing:
            std::fflush(stdout);
            std::fprintf(stderr, "tavrin-cli: %s: %s\n", CheckedName(verdict.Name).constData(),
                         verdict.Reason.toUtf8().constData());
            break;
        case TVerdict::Matched:
            if (Quiet_)
                return;
            break;
        case TVerdict::Mismatched:
            break;
        }
        Write(VerdictLine(verdict), stdout);
    }
    void ListUnreadable(int list, int error) override {
        std::fprintf(stderr, "tavrin-cli: %s: %s\n", Lists_.at(list).constData(),
                     SystemErrorText(error).toUtf8().constData());
    }
    void ListEmpty(int list) override {
        std::fprintf(stderr, "tavrin-cli: %s: no properly formatted checksum lines found\n",
                     Lists_.at(list).constData());
    }
    void Malformed(int list, int line) override {
        std::fprintf(stderr, "tavrin-cli: %s: %d: improperly formatted checksum line\n",
                     Lists_.at(list).constData(), line);
    }
    void ListTooLong(int list) override {
        std::fprintf(stderr, "tavrin-cli: %s: too many entries to check at once\n",
                     Lists_.at(list).constData());
    }
    void Progress(long long done, long long total, int percent) override {
        Hashing_.store(true);
        Progress_.Draw(done, total, percent);
    }
    void Reading(std::int64_t size) override {
        // What was printed is shown before a file that takes a while: one write per printed line
        // would cost more than reading a small file.
        if (size >= HASH_BLOCK_SIZE)
            std::fflush(stdout);
    }

    // Whether the listed files are being hashed: before that, nothing was printed.
    bool Hashing() const { return Hashing_.load(); }
    void ClearProgress() { Progress_.Clear(); }

private:
    const bool Quiet_;
    QList<QByteArray> Lists_;
    TConsoleProgress Progress_;
    std::atomic<bool> Hashing_{false};
};

} // namespace

int RunCheck(const QStringList& checksumFiles, bool quiet) {
    // The check runs on a thread of its own while this one waits for Ctrl-C: every thread started
    // from here on inherits the mask, so only sigwait below sees the signals.
    const sigset_t watched = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    TConsoleVerdicts sink(checksumFiles, quiet);
    TVerifyTask task;
    TVerifyCounts counts;
    std::atomic<bool> ended{false};
    std::thread check([&] {
        counts = Verify(checksumFiles, TVerifyOptions{}, sink, task);
        ended.store(true);
        ::kill(::getpid(), SIGUSR1);
    });
    // The first Ctrl-C stops the check at the next block; a second one, or one while the lists
    // are still read (a terminal's standard input may never end), quits at once.
    int interrupts = 0;
    while (!ended.load()) {
        int s = 0;
        if (sigwait(&watched, &s) != 0 || s == SIGUSR1)
            continue;
        if (++interrupts > 1 || !sink.Hashing()) {
            sink.ClearProgress();
            std::fflush(stdout);
            ::_exit(130);
        }
        task.Cancel();
    }
    check.join();
    sink.ClearProgress();
    std::fflush(stdout);
    if (counts.Cancelled)
        return 130;
    if (counts.TooMany)
        return 2;

    Warn(counts.Malformed, "line is improperly formatted", "lines are improperly formatted");
    Warn(counts.Unreadable + counts.Missing, "listed file could not be read",
         "listed files could not be read");
    Warn(counts.Mismatched, "computed checksum did NOT match", "computed checksums did NOT match");
    if (counts.BadList)
        return 2;
    return counts.Mismatched > 0 || counts.Unreadable > 0 || counts.Missing > 0 ? 1 : 0;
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
            std::fprintf(stderr, "tavrin-cli: %s: %s\n", CheckedName(name).constData(),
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
