#include "HashRun.h"

#include "FileIo.h"
#include "TickCount.h"

#include <QRunnable>
#include <QThreadPool>

#include <cerrno>
#include <cmath>
#include <limits>

namespace tavrin {

// Feeds the current block to one context, when its algorithm is selected.
class TBlockTask final : public QRunnable {
public:
    TBlockTask(TRunState& run, THashContext& context, const bool& selected)
        : Run_(run), Context_(context), Selected_(selected) {
        setAutoDelete(false);
    }
    void run() override {
        if (Selected_)
            HashUpdate(Context_, Run_.Buffer->Data(), Run_.BytesRead);
        Run_.BlocksDone.release();
    }

private:
    TRunState& Run_;
    THashContext& Context_;
    const bool& Selected_;
};

TRunState::TRunState() {
    BlockTasks[0] = std::make_unique<TBlockTask>(*this, Md5Ctx, CalcMD5);
    BlockTasks[1] = std::make_unique<TBlockTask>(*this, Sha1Ctx, CalcSHA1);
    BlockTasks[2] = std::make_unique<TBlockTask>(*this, Sha256Ctx, CalcSHA256);
    BlockTasks[3] = std::make_unique<TBlockTask>(*this, Sha512Ctx, CalcSHA512);
    BlockTasks[4] = std::make_unique<TBlockTask>(*this, Crc32Ctx, CalcCRC32);
}

TRunState::~TRunState() {
    // A cancelled file leaves its contexts started; nothing else would release them.
    for (THashContext* c : {&Md5Ctx, &Sha1Ctx, &Sha256Ctx, &Sha512Ctx, &Crc32Ctx})
        HashRelease(*c);
}

double FileFailureFormula(const TRunState& run) {
    const double t = 100.0 / run.FileCount;
    return t * static_cast<std::int32_t>(run.iCount + 1);
}

double BlockFormula(const TRunState& run) {
    if (run.nFileSize <= 0)
        return 100;
    double a = 100.0 / run.FileCount;
    a = a * run.iCount;
    double b = 100.0 / static_cast<double>(run.nFileSize);
    b = b * static_cast<double>(run.nProgressPos);
    b = b / run.FileCount;
    return a + b;
}

std::int64_t RoundPosition(double value) {
    // The default floating-point rounding mode rounds halfway cases to even.
    const double r = std::nearbyint(value);
    if (!(r > -1e18 && r < 1e18))
        return r > 0 ? std::numeric_limits<std::int32_t>::max() : 0;
    return static_cast<std::int64_t>(r);
}

namespace {

constexpr std::uint32_t ParallelBlockMinimum = 64 * 1024;

std::int32_t ListCount(TWorkList& work) {
    std::lock_guard lock(work.FileListLock);
    const qsizetype n = work.FileList.size();
    return n > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                        : static_cast<std::int32_t>(n);
}

QString ListEntry(TWorkList& work, std::int32_t index) {
    std::lock_guard lock(work.FileListLock);
    return work.FileList.at(index);
}

// Starts the five block tasks and waits for all of them. Tasks no pool thread has taken yet are
// run here, so the wait also ends on a pool whose only thread is this worker.
void RunBlockTasks(TRunState& run, QThreadPool& pool) {
    // Handing a small block to other threads costs more than hashing it here.
    if (run.BytesRead < ParallelBlockMinimum) {
        for (auto& task : run.BlockTasks)
            task->run();
        run.BlocksDone.acquire(5);
        return;
    }
    for (auto& task : run.BlockTasks)
        pool.start(task.get());
    // Take from the back while pool threads take from the front.
    for (int i = 4; i >= 0; --i) {
        if (pool.tryTake(run.BlockTasks[i].get()))
            run.BlockTasks[i]->run();
    }
    run.BlocksDone.acquire(5);
}

void AppendDigests(QString& text, TRunState& run, bool upper) {
    if (run.CalcMD5)
        AppendDigestLine(text, "MD5", HashFinalHex(run.Md5Ctx, upper));
    if (run.CalcSHA1)
        AppendDigestLine(text, "SHA1", HashFinalHex(run.Sha1Ctx, upper));
    if (run.CalcSHA256)
        AppendDigestLine(text, "SHA256", HashFinalHex(run.Sha256Ctx, upper));
    if (run.CalcSHA512)
        AppendDigestLine(text, "SHA512", HashFinalHex(run.Sha512Ctx, upper));
    if (run.CalcCRC32)
        AppendDigestLine(text, "CRC32", HashFinalHex(run.Crc32Ctx, upper));
}

void StartContexts(TRunState& run) {
    if (run.CalcMD5)
        HashInit(run.Md5Ctx, CALG_MD5);
    if (run.CalcSHA1)
        HashInit(run.Sha1Ctx, CALG_SHA1);
    if (run.CalcSHA256)
        HashInit(run.Sha256Ctx, CALG_SHA_256);
    if (run.CalcSHA512)
        HashInit(run.Sha512Ctx, CALG_SHA_512);
    if (run.CalcCRC32)
        HashInit(run.Crc32Ctx, CALG_CRC32);
}

enum class TFileEnd { Done, Cancelled };

class TWorker {
public:
    TWorker(TRunState& run, const TReportOptions& options, TWorkList& work, const THashTask& task,
            THashRunSink& sink, QThreadPool& pool)
        : Run_(run), Options_(options), Work_(work), Task_(task), Sink_(sink), Pool_(pool) {}

    void Execute() {
        Run_.CalcMD5 = Options_.MD5;
        Run_.CalcSHA1 = Options_.SHA1;
        Run_.CalcSHA256 = Options_.SHA256;
        Run_.CalcSHA512 = Options_.SHA512;
        Run_.CalcCRC32 = Options_.CRC32;
        Run_.iCount = 0;
        try {
            Run_.FileCount = ListCount(Work_);
            for (;;) {
                while (Run_.iCount < Run_.FileCount) {
                    if (ProcessFile() == TFileEnd::Cancelled) {
                        Sink_.EndOfRunStep(Run_, false);
                        return;
                    }
                }
                if (Sink_.EndOfRunStep(Run_, true))
                    return;
                Run_.FileCount = ListCount(Work_);
            }
        } catch (...) {
            // Whatever aborted the file, the run still ends cleanly.
            File_.Close();
            try {
                Advance();
            } catch (...) {
            }
        }
        Sink_.EndOfRunStep(Run_, false);
    }

private:
    void Advance() {
        ++Run_.iCount;
        Sink_.SynchronizeProBarTxt(Run_.iCount);
        Run_.FileCount = ListCount(Work_);
    }

    void Fail(const QString& text) {
        Sink_.SynchronizeResult(text);
        Sink_.FileFailureProgressStep(Run_);
        File_.Close();
        Advance();
    }

    TFileEnd ProcessFile() {
        const QString path = ListEntry(Work_, Run_.iCount);
        Run_.nFileSize = 0;
        Run_.nProgressPos = 0;
        Sink_.SynchronizeProBarTxt(Run_.iCount);

        int error = 0;
        if (!File_.Open(path, error)) {
            Fail(OpenFailureText(path, error));
            return TFileEnd::Done;
        }
        if (!File_.Size(Run_.nFileSize, error)) {
            Fail(SizeFailureText(path, error));
            return TFileEnd::Done;
        }
        Sink_.SynchronizeResult(HeaderText(path, File_, Run_.nFileSize, Options_));
        if (!Options_.AnyAlgorithm()) {
            File_.Close();
            Advance();
            return TFileEnd::Done;
        }

        StartContexts(Run_);
        // One buffer serves every file of the run: mapping and unmapping 6.25 MiB per file
        // would cost more than hashing a small file.
        if (!Run_.Buffer || !Run_.Buffer->Data())
            Run_.Buffer = std::make_unique<TBlockBuffer>(HASH_BLOCK_SIZE);
        const std::uint32_t startTick = GetTickCount();

        int readError = 0;
        do {
            if (Task_.IsCancelled()) {
                Sink_.SynchronizeResult(CancelText());
                File_.Close();
                Advance();
                return TFileEnd::Cancelled;
            }
            Sink_.SynchronizeProBarTxt(Run_.iCount);
            std::int64_t n = -1;
            if (Run_.Buffer->Data())
                n = File_.Read(Run_.Buffer->Data(), HASH_BLOCK_SIZE, readError);
            else
                readError = ENOMEM;
            Run_.BytesRead = n > 0 ? static_cast<std::uint32_t>(n) : 0;
            if (Run_.BytesRead > 0) {
                RunBlockTasks(Run_, Pool_);
                Run_.nProgressPos += Run_.BytesRead;
                Sink_.BlockProgressStep(Run_);
            }
            if (n < 0)
                break;
        } while (Run_.BytesRead >= HASH_BLOCK_SIZE);

        if (readError != 0) {
            // Digests of part of a file must not pass for the file's digests.
            for (THashContext* c :
                 {&Run_.Md5Ctx, &Run_.Sha1Ctx, &Run_.Sha256Ctx, &Run_.Sha512Ctx, &Run_.Crc32Ctx})
                HashRelease(*c);
            Fail(ReadFailureText(path, readError));
            return TFileEnd::Done;
        }

        QString text;
        AppendDigests(text, Run_, Options_.Upcase);
        if (Options_.CalcTime)
            AppendTimeLine(text, TickDiff(startTick, GetTickCount()), Run_.nFileSize);
        Sink_.SynchronizeResult(text);
        File_.Close();
        Advance();
        return TFileEnd::Done;
    }

    TRunState& Run_;
    const TReportOptions& Options_;
    TWorkList& Work_;
    const THashTask& Task_;
    THashRunSink& Sink_;
    QThreadPool& Pool_;
    TFile File_;
};

} // namespace

void HashWorker(TRunState& run, const TReportOptions& options, TWorkList& work, const THashTask& task,
                THashRunSink& sink, QThreadPool& pool) {
    TWorker(run, options, work, task, sink, pool).Execute();
}

std::shared_ptr<THashTask> StartHashRun(QThreadPool& pool, const TReportOptions& options, TWorkList& work,
                                        THashRunSink& sink) {
    auto task = std::make_shared<THashTask>();
    auto run = std::make_shared<TRunState>();
    pool.start(
        [task, run, options, &work, &sink, &pool] { HashWorker(*run, options, work, *task, sink, pool); });
    return task;
}

} // namespace tavrin
