#include "app/ChecksumRun.h"

#include "app/ConsoleProgress.h"
#include "hashrun/HashRun.h"
#include "platform/PathCodec.h"
#include "platform/SystemError.h"
#include "utils/ChecksumLines.h"
#include "verify/CheckText.h"
#include "verify/Verifier.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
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
    const TReportOptions options = TReportOptions::DigestsOnly(mask);

    TWorkList work;
    work.FileList.append(paths);
    work.DashIsStandardInput = true;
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
    TConsoleVerdicts(const QStringList& lists, const TCheckOptions& options)
        : Options_(options), Verified_(lists.size(), false), MalformedIn_(lists.size(), 0) {
        for (const QString& list : lists)
            Lists_.append(PathToBytes(list));
    }

    void Verdict(const TVerdict& verdict) override {
        Progress_.Clear();
        switch (verdict.Kind) {
        case TVerdict::Missing:
            if (Options_.IgnoreMissing)
                return;
            ++Missing;
            [[fallthrough]];
        case TVerdict::Unreadable:
            // The path that was tried: the listed name may have been taken elsewhere. Said even
            // with --status, as coreutils says it.
            std::fflush(stdout);
            std::fprintf(stderr, "tavrin-cli: %s: %s\n", CheckedName(verdict.Tried).constData(),
                         verdict.Reason.toUtf8().constData());
            break;
        case TVerdict::Matched:
            Verified_[verdict.List] = true;
            if (Options_.Output == TCheckOptions::Quiet)
                return;
            break;
        case TVerdict::Mismatched:
            break;
        }
        if (Options_.Output != TCheckOptions::Status)
            Write(VerdictLine(verdict), stdout);
    }
    void Signature(int list, const TSignatureVerdict& verdict) override {
        const bool fails = verdict.Kind == TSignatureVerdict::Bad ||
                           (Options_.RequireSignature && verdict.Kind != TSignatureVerdict::Trusted);
        SignatureFailed = SignatureFailed || fails;
        // An unsigned list is said only to whom asked about signatures: otherwise the check says
        // what sha256sum -c says.
        const bool asked = Options_.RequireSignature || !Options_.Names.Keys.IsEmpty();
        if (Options_.Output == TCheckOptions::Status ||
            (verdict.Kind == TSignatureVerdict::NoSignature && !asked))
            return;
        std::fflush(stdout);
        std::fprintf(stderr, "tavrin-cli: %s: %s\n", Lists_.at(list).constData(),
                     SignatureVerdictText(verdict).toUtf8().constData());
    }
    void ListUnreadable(int list, int error) override {
        Verified_[list] = true;
        std::fprintf(stderr, "tavrin-cli: %s: %s\n", Lists_.at(list).constData(),
                     SystemErrorText(error).toUtf8().constData());
    }
    void ListEmpty(int list) override {
        // Said here, so "no file was verified" is not said too; nor are its lines counted: the
        // list as a whole is no checksum list.
        Verified_[list] = true;
        MalformedIn_[list] = 0;
        std::fprintf(stderr, "tavrin-cli: %s: no properly formatted checksum lines found\n",
                     Lists_.at(list).constData());
    }
    void Malformed(int list, int line) override {
        ++MalformedIn_[list];
        if (Options_.Output != TCheckOptions::Warn)
            return;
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

    // The checksum files of which no entry matched.
    QList<QByteArray> NoneVerified() const {
        QList<QByteArray> lists;
        for (qsizetype i = 0; i < Lists_.size(); ++i)
            if (!Verified_[i])
                lists.append(Lists_[i]);
        return lists;
    }
    long long Missing = 0; // reported, not passed over
    bool SignatureFailed = false;
    // Improperly formatted lines of the lists that held entries.
    long long Malformed() const { return std::accumulate(MalformedIn_.begin(), MalformedIn_.end(), 0LL); }

    // Whether the listed files are being hashed: before that, nothing was printed.
    bool Hashing() const { return Hashing_.load(); }
    void ClearProgress() { Progress_.Clear(); }

private:
    const TCheckOptions Options_;
    QList<QByteArray> Lists_;
    std::vector<bool> Verified_;         // per checksum file, an entry matched
    std::vector<long long> MalformedIn_; // per checksum file, its improperly formatted lines
    TConsoleProgress Progress_;
    std::atomic<bool> Hashing_{false};
};

} // namespace

int RunCheck(const QStringList& checksumFiles, const TCheckOptions& options) {
    // The check runs on a thread of its own while this one waits for Ctrl-C: every thread started
    // from here on inherits the mask, so only sigwait below sees the signals.
    const sigset_t watched = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    TConsoleVerdicts sink(checksumFiles, options);
    TVerifyTask task;
    TVerifyCounts counts;
    // The first Ctrl-C stops the check at the next block; a second one, or one while the lists
    // are still read (a terminal's standard input may never end), quits at once.
    RunWatchingSignals(watched, sink, task,
                       [&] { counts = Verify(checksumFiles, options.Names, sink, task); });
    if (counts.Cancelled)
        return 130;
    if (counts.TooMany)
        return 1;

    bool noneVerified = false;
    if (options.Output != TCheckOptions::Status) {
        Warn(sink.Malformed(), "line is improperly formatted", "lines are improperly formatted");
        Warn(counts.Unreadable + sink.Missing, "listed file could not be read",
             "listed files could not be read");
        Warn(counts.Mismatched, "computed checksum did NOT match", "computed checksums did NOT match");
    }
    if (options.IgnoreMissing) {
        // Every entry missing is no success: nothing was checked.
        for (const QByteArray& list : sink.NoneVerified()) {
            noneVerified = true;
            if (options.Output != TCheckOptions::Status)
                std::fprintf(stderr, "tavrin-cli: %s: no file was verified\n", list.constData());
        }
    }
    const bool failed = counts.BadList || counts.Mismatched > 0 || counts.Unreadable > 0 ||
                        sink.Missing > 0 || noneVerified || (options.Strict && sink.Malformed() > 0) ||
                        sink.SignatureFailed;
    return failed ? 1 : 0;
}

int RunDigestLines(const QStringList& paths, const TReportOptions& options, const sigset_t& watched,
                   TLineFormat format, const QByteArray& command) {
    const unsigned mask = options.AlgorithmMask();
    if (mask == 0) {
        std::fprintf(stderr, "tavrin-cli: %s\n",
                     QCoreApplication::translate("TavrinCli", "no digest is selected").toUtf8().constData());
        return 2;
    }
    if (format == TLineFormat::Untagged && (mask & (mask - 1)) != 0) {
        std::fprintf(stderr, "tavrin-cli: %s\n%s\n",
                     QCoreApplication::translate("TavrinCli", "--untagged needs exactly one algorithm (-a)")
                         .toUtf8()
                         .constData(),
                     QCoreApplication::translate("TavrinCli", "Try 'tavrin-cli --help' for more information.")
                         .toUtf8()
                         .constData());
        return 2;
    }
    if (format == TLineFormat::Hashdeep) {
        char* cwd = ::getcwd(nullptr, 0);
        Write(HashdeepHeader(mask, cwd ? cwd : "", command), stdout);
        std::free(cwd);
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
        if (format == TLineFormat::Hashdeep) {
            const QByteArray line = HashdeepLine(mask, outcome.Size, name, outcome.Digests);
            if (line.isEmpty()) {
                ++failures;
                std::fflush(stdout);
                std::fprintf(
                    stderr, "tavrin-cli: %s: %s\n", CheckedName(name).constData(),
                    QCoreApplication::translate("TavrinCli", "a name with a line break cannot be written")
                        .toUtf8()
                        .constData());
            }
            Write(line, stdout);
            return;
        }
        for (int a = 0; a < AlgorithmCount; ++a) {
            if (mask >> a & 1u)
                Write(format == TLineFormat::Tagged ? TagLine(a, name, outcome.Digests[a])
                                                    : UntaggedLine(name, outcome.Digests[a]),
                      stdout);
        }
    };
    const bool finished = HashFiles(paths, mask, watched, 0, paths.size(), done);
    std::fflush(stdout);
    if (!finished)
        return 130;
    return failures > 0 ? 1 : 0;
}

} // namespace tavrin
