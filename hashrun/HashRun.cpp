#include "HashRun.h"

#include "BlockBuffer.h"
#include "FileIo.h"
#include "TickCount.h"
#include "VersionInfo.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <thread>
#include <vector>

namespace tavrin {

TRunState::TRunState() = default;

// A cancelled file leaves its contexts started, and finished ones are kept for the next file;
// each context frees what it holds.
TRunState::~TRunState() = default;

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

// Blocks of a large file in memory at once: one being read, the others being hashed. Each digest
// goes through them at its own pace; a block is read again once every digest is done with it.
constexpr int RingSlots = 4;
// A digest takes a block in pieces, so that two threads share the five digests evenly.
constexpr std::uint32_t PieceBytes = 1024 * 1024;
// How far ahead of the file in progress small files are hashed: far enough that the worker rarely
// waits for a helper the system has set aside, and queued in halves so that helpers rarely
// run out of work and have to be woken again.
constexpr int JobWindow = 512;
// Helpers beyond the pool's other threads would only wait.
constexpr int MaxHelpers = 3;
// How long a helper keeps a pool thread before it lets other queued work go first.
constexpr std::chrono::milliseconds HelperSlice{4};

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

// The facts of the header that the report asks for, read through the open file.
void GatherFacts(const TFile& file, const TReportOptions& options, TFileOutcome& outcome) {
    if (options.Ver && file.IsRegular())
        outcome.Version = ReadFileVersion(file.Handle(), static_cast<std::uint64_t>(outcome.Size));
    if (options.Time)
        outcome.ModificationTime = file.ModificationTime();
}

// The selected digests, finished, and the time since `startTick`: the file is Hashed.
void FinishDigests(std::array<THashContext, AlgorithmCount>& contexts, const TReportOptions& options,
                   std::uint32_t startTick, TFileOutcome& outcome) {
    for (int a = 0; a < AlgorithmCount; ++a) {
        if (options.Calc[a]) {
            outcome.Digests[a] = HashFinalKeep(contexts[a]);
            outcome.Computed |= 1u << a;
        }
    }
    outcome.ElapsedMs = TickDiff(startTick, GetTickCount());
    outcome.Kind = TFileOutcome::Hashed;
}

// Starts the selected digests.
void StartDigests(std::array<THashContext, AlgorithmCount>& contexts, const TReportOptions& options) {
    for (int a = 0; a < AlgorithmCount; ++a)
        if (options.Calc[a])
            HashInit(contexts[a], Algorithms[a].Id);
}

// A file that fits in one block, hashed ahead of its turn by whichever thread takes it; the
// worker hands out the outcome when the file's turn comes.
struct TJob {
    enum TState { Waiting, Running, Finished };

    TState State = Waiting;
    TFileOutcome Outcome;
    bool Declined = false; // more than one block: read through the ring in its turn
    std::int64_t Bytes = 0;
};

// What one thread needs to hash a small file: a block buffer and the five contexts.
struct TKit {
    TKit() : Buffer(HASH_BLOCK_SIZE) {}
    TBlockBuffer Buffer;
    std::array<THashContext, AlgorithmCount> Contexts;
};

// One read of a large file, as the worker reports it.
struct TRead {
    std::int64_t Bytes = 0; // -1: failed
    int Error = 0;
    bool Last = false;
    bool Changed = false;
};

struct TSlot {
    std::unique_ptr<TBlockBuffer> Buffer;
    std::int64_t Seq = -1; // the read it holds
    std::uint32_t Bytes = 0;
    bool Last = false;
    int Pending = 0; // digests still to go through it, plus the worker's block step
};

// One digest's way through the ring.
struct TLane {
    THashContext* Context = nullptr;
    std::int64_t Seq = 0;
    std::uint32_t Offset = 0;
    bool Busy = false;
    bool Done = false;
};

// Everything the worker shares with its helpers and the reader; the helpers hold it, so one that
// the pool starts after the run has ended finds it stopped.
class TEngine {
public:
    TEngine(const TReportOptions& options, QThreadPool& pool) : Options_(options), Pool_(pool) {
        HelperLimit_ = std::clamp(pool.maxThreadCount() - 1, 0, MaxHelpers);
    }

    std::mutex M;
    std::condition_variable Cv;

    // Jobs for list entries [Jobs.front()->Outcome.Index, NextJob).
    std::deque<std::unique_ptr<TJob>> Jobs;
    std::int32_t NextJob = 0;

    // The ring of the large file in progress.
    bool RingActive = false;
    bool RingAbort = false;
    TSlot Slots[RingSlots];
    std::vector<TLane> Lanes;
    std::deque<TRead> Reads;
    int RingInFlight = 0;

    const TReportOptions& Options() const { return Options_; }

    // Does one piece of work, if there is any: a piece of a block for one digest, else a small
    // file. `lock` is held on entry and on return, not during the work.
    bool DoSomeWork(std::unique_lock<std::mutex>& lock) {
        if (Stopped_)
            return false;
        if (RingActive && !RingAbort) {
            if (TLane* lane = PickLane()) {
                TSlot& slot = Slots[lane->Seq % RingSlots];
                const std::uint32_t n = std::min(PieceBytes, slot.Bytes - lane->Offset);
                const unsigned char* data = slot.Buffer->Data() + lane->Offset;
                lane->Busy = true;
                ++RingInFlight;
                lock.unlock();
                HashUpdate(*lane->Context, data, n);
                lock.lock();
                --RingInFlight;
                lane->Busy = false;
                lane->Offset += n;
                if (lane->Offset == slot.Bytes) {
                    --slot.Pending;
                    lane->Offset = 0;
                    if (slot.Last)
                        lane->Done = true;
                    else
                        ++lane->Seq;
                    // Within a block this thread goes on itself; at its end the worker may
                    // have a step to make and the digest a read block to go on with.
                    Cv.notify_all();
                } else if (RingAbort && RingInFlight == 0) {
                    Cv.notify_all(); // the worker waits for the last piece to end
                }
                return true;
            }
        }
        for (auto& job : Jobs) {
            if (job->State != TJob::Waiting)
                continue;
            job->State = TJob::Running;
            std::unique_ptr<TKit> kit;
            if (!Kits_.empty()) {
                kit = std::move(Kits_.back());
                Kits_.pop_back();
            }
            ++JobsInFlight_;
            TJob& taken = *job;
            lock.unlock();
            if (!kit)
                kit = std::make_unique<TKit>();
            RunJob(taken, *kit);
            lock.lock();
            --JobsInFlight_;
            Kits_.push_back(std::move(kit));
            taken.State = TJob::Finished;
            Cv.notify_all();
            return true;
        }
        return false;
    }

    // Starts helpers up to the limit (lock not held).
    void WakeHelpers(const std::shared_ptr<TEngine>& self) {
        int start = 0;
        {
            std::lock_guard lock(M);
            if (Stopped_)
                return;
            start = HelperLimit_ - Helpers_;
            Helpers_ += std::max(start, 0);
        }
        if (start <= 0)
            return;
        {
            std::lock_guard lock(HelperQueueLock());
            for (int i = 0; i < start; ++i)
                HelperQueue().push_back(self);
        }
        for (int i = 0; i < start; ++i)
            Pool_.start(&HelperEntry());
    }

    // Ends all work: nothing runs on the engine's data once this returns.
    void Stop() {
        std::unique_lock lock(M);
        Stopped_ = true;
        RingAbort = true;
        Cv.notify_all();
        Cv.wait(lock, [this] { return JobsInFlight_ == 0 && RingInFlight == 0; });
        Jobs.clear();
    }

private:
    // Helpers reach their engine through a queue under a standard mutex, not through state the
    // pool carries: the pool's own hand-off is invisible to the thread sanitizer.
    class THelperEntry final : public QRunnable {
    public:
        THelperEntry() { setAutoDelete(false); }
        void run() override {
            std::shared_ptr<TEngine> engine;
            {
                std::lock_guard lock(HelperQueueLock());
                if (HelperQueue().empty())
                    return;
                engine = std::move(HelperQueue().front());
                HelperQueue().pop_front();
            }
            engine->HelperMain(engine);
        }
    };
    static THelperEntry& HelperEntry() {
        static THelperEntry entry;
        return entry;
    }
    static std::mutex& HelperQueueLock() {
        static std::mutex lock;
        return lock;
    }
    static std::deque<std::shared_ptr<TEngine>>& HelperQueue() {
        static std::deque<std::shared_ptr<TEngine>> queue;
        return queue;
    }

    // A helper never waits in a pool thread: the pool may be shared with work the window waits
    // for (the raster engine draws with it). It works for a short while, then queues itself behind
    // whatever else the pool has; with nothing to do it leaves, and new work starts it again.
    void HelperMain(std::shared_ptr<TEngine> self) {
        bool again = false;
        {
            std::unique_lock lock(M);
            const auto until = std::chrono::steady_clock::now() + HelperSlice;
            while (!Stopped_ && DoSomeWork(lock)) {
                if (std::chrono::steady_clock::now() >= until) {
                    again = !Stopped_;
                    break;
                }
            }
            if (!again)
                --Helpers_;
        }
        if (again) {
            {
                std::lock_guard lock(HelperQueueLock());
                HelperQueue().push_back(std::move(self));
            }
            Pool_.start(&HelperEntry());
        }
    }

    // The digest furthest behind among those whose next piece is read and that nobody hashes.
    TLane* PickLane() {
        TLane* best = nullptr;
        std::int64_t bestPos = 0;
        for (TLane& lane : Lanes) {
            if (lane.Busy || lane.Done)
                continue;
            const TSlot& slot = Slots[lane.Seq % RingSlots];
            if (slot.Seq != lane.Seq)
                continue;
            if (slot.Bytes == 0) {
                // The end, or a failed read: nothing more for this digest.
                lane.Done = true;
                continue;
            }
            const std::int64_t pos = lane.Seq * static_cast<std::int64_t>(HASH_BLOCK_SIZE) + lane.Offset;
            if (!best || pos < bestPos) {
                best = &lane;
                bestPos = pos;
            }
        }
        return best;
    }

    void RunJob(TJob& job, TKit& kit) {
        TFileOutcome& o = job.Outcome;
        TFile file;
        if (!file.Open(o.Path, o.Error)) {
            o.Kind = TFileOutcome::OpenFailed;
            return;
        }
        if (!file.Size(o.Size, o.Error)) {
            o.Kind = TFileOutcome::SizeFailed;
            return;
        }
        // Files that need more than one read go through the ring in their turn.
        if (file.ReadsToEnd() || o.Size >= HASH_BLOCK_SIZE || !kit.Buffer.Data()) {
            job.Declined = true;
            return;
        }
        GatherFacts(file, Options_, o);
        StartDigests(kit.Contexts, Options_);
        const std::uint32_t startTick = GetTickCount();
        const std::int64_t n = file.Read(kit.Buffer.Data(), HASH_BLOCK_SIZE, o.Error);
        if (n < 0) {
            o.Kind = TFileOutcome::ReadFailed;
            return;
        }
        job.Bytes = n;
        if (n > 0)
            for (int a = 0; a < AlgorithmCount; ++a)
                if (Options_.Calc[a])
                    HashUpdate(kit.Contexts[a], kit.Buffer.Data(), static_cast<std::uint32_t>(n));
        if (file.ChangedSinceOpen()) {
            o.Kind = TFileOutcome::Changed;
            return;
        }
        FinishDigests(kit.Contexts, Options_, startTick, o);
    }

    const TReportOptions Options_;
    QThreadPool& Pool_;
    int HelperLimit_ = 0;
    int Helpers_ = 0; // started and not yet returned
    int JobsInFlight_ = 0;
    bool Stopped_ = false;
    std::vector<std::unique_ptr<TKit>> Kits_;
};

enum class TFileEnd { Done, Cancelled };

class TWorker {
public:
    TWorker(TRunState& run, const TReportOptions& options, TWorkList& work, const THashTask& task,
            THashRunSink& sink, QThreadPool& pool)
        : Run_(run), Options_(options), Work_(work), Task_(task), Sink_(sink), Pool_(pool),
          Engine_(std::make_shared<TEngine>(options, pool)) {}

    ~TWorker() { Shutdown(); }

    void Execute() {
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
                Shutdown();
                if (Sink_.EndOfRunStep(Run_, true))
                    return;
                Run_.FileCount = ListCount(Work_);
                // The list grew at the very end: go on with a fresh engine.
                Engine_ = std::make_shared<TEngine>(Options_, Pool_);
                Engine_->NextJob = Run_.iCount;
            }
        } catch (...) {
            // Whatever aborted the file, the run still ends cleanly.
            Shutdown();
            File_.Close();
            try {
                Advance();
            } catch (...) {
            }
        }
        Sink_.EndOfRunStep(Run_, false);
    }

private:
    // Stops helpers and the reader; what they hashed ahead is dropped.
    void Shutdown() {
        if (Engine_)
            Engine_->Stop();
        if (Reader_.joinable())
            Reader_.join();
    }

    void Advance() {
        ++Run_.iCount;
        Sink_.SynchronizeProBarTxt(Run_.iCount);
        Run_.FileCount = ListCount(Work_);
    }

    // An entry that failed: its outcome, then the bar as for a finished file.
    void Fail(const TFileOutcome& outcome) {
        Sink_.SynchronizeOutcome(outcome);
        Sink_.FileFailureProgressStep(Run_);
        File_.Close();
        Advance();
    }

    TFileEnd Cancel(TFileOutcome& outcome) {
        Shutdown();
        outcome.Kind = TFileOutcome::Cancelled;
        outcome.Computed = 0;
        Sink_.SynchronizeOutcome(outcome);
        File_.Close();
        Advance();
        return TFileEnd::Cancelled;
    }

    // Queues the files after the current one for hashing ahead and starts helpers for them.
    void PublishJobs() {
        TEngine& e = *Engine_;
        const std::int32_t end = static_cast<std::int32_t>(
            std::min<std::int64_t>(Run_.FileCount, static_cast<std::int64_t>(Run_.iCount) + JobWindow));
        if (e.NextJob < Run_.iCount)
            e.NextJob = Run_.iCount;
        if (e.NextJob >= end || (e.NextJob > Run_.iCount && e.NextJob - Run_.iCount > JobWindow / 2))
            return;
        std::vector<std::unique_ptr<TJob>> fresh;
        {
            std::lock_guard lock(Work_.FileListLock);
            for (std::int32_t j = e.NextJob; j < end && j < Work_.FileList.size(); ++j) {
                auto job = std::make_unique<TJob>();
                job->Outcome.Index = j;
                job->Outcome.Path = Work_.FileList.at(j);
                fresh.push_back(std::move(job));
            }
        }
        {
            std::lock_guard lock(e.M);
            for (auto& job : fresh)
                e.Jobs.push_back(std::move(job));
        }
        e.NextJob = end;
        if (end > Run_.iCount + 1)
            e.WakeHelpers(Engine_);
    }

    // The outcome of the current entry's job, hashed here when nobody has taken it yet.
    std::unique_ptr<TJob> TakeJob() {
        TEngine& e = *Engine_;
        std::unique_lock lock(e.M);
        while (e.Jobs.empty() || e.Jobs.front()->Outcome.Index != Run_.iCount ||
               e.Jobs.front()->State != TJob::Finished) {
            if (e.Jobs.empty() || e.Jobs.front()->Outcome.Index != Run_.iCount)
                return nullptr;
            if (!e.DoSomeWork(lock))
                e.Cv.wait(lock);
        }
        std::unique_ptr<TJob> job = std::move(e.Jobs.front());
        e.Jobs.pop_front();
        return job;
    }

    TFileEnd ProcessFile() {
        Run_.nFileSize = 0;
        Run_.nProgressPos = 0;
        Sink_.SynchronizeProBarTxt(Run_.iCount);
        if (!Options_.AnyAlgorithm())
            return HeaderOnly();

        PublishJobs();
        std::unique_ptr<TJob> job = TakeJob();
        if (!job || job->Declined)
            return HashInRing(job ? job->Outcome.Path : ListEntry(Work_, Run_.iCount));

        TFileOutcome& o = job->Outcome;
        if (!o.WasOpened()) {
            Fail(o);
            return TFileEnd::Done;
        }
        // The steps of a file read in one block, in the order the sequential run makes them.
        Run_.nFileSize = o.Size;
        Sink_.SynchronizeHeader(o);
        if (Task_.IsCancelled())
            return Cancel(o);
        Sink_.SynchronizeProBarTxt(Run_.iCount);
        if (job->Bytes > 0) {
            Run_.BytesRead = static_cast<std::uint32_t>(job->Bytes);
            Run_.nProgressPos += job->Bytes;
            Sink_.BlockProgressStep(Run_);
        }
        if (o.Kind != TFileOutcome::Hashed) {
            Fail(o);
            return TFileEnd::Done;
        }
        Sink_.SynchronizeOutcome(o);
        Advance();
        return TFileEnd::Done;
    }

    // Opens the entry's file, takes its size and facts and makes its header step; false once a
    // failure to open or to size it is reported.
    bool OpenWithHeader(TFileOutcome& o) {
        o.Index = Run_.iCount;
        if (!File_.Open(o.Path, o.Error)) {
            o.Kind = TFileOutcome::OpenFailed;
            Fail(o);
            return false;
        }
        if (!File_.Size(o.Size, o.Error)) {
            o.Kind = TFileOutcome::SizeFailed;
            Fail(o);
            return false;
        }
        Run_.nFileSize = o.Size;
        GatherFacts(File_, Options_, o);
        Sink_.SynchronizeHeader(o);
        return true;
    }

    TFileEnd HeaderOnly() {
        TFileOutcome o;
        o.Path = ListEntry(Work_, Run_.iCount);
        if (!OpenWithHeader(o))
            return TFileEnd::Done;
        File_.Close();
        o.Kind = TFileOutcome::NotHashed;
        Sink_.SynchronizeOutcome(o);
        Advance();
        return TFileEnd::Done;
    }

    // The reader: fills each slot once every digest and the worker are done with it.
    void ReaderMain() {
        TEngine& e = *Engine_;
        const int lanes = static_cast<int>(e.Lanes.size());
        for (std::int64_t seq = 0;; ++seq) {
            TSlot& slot = e.Slots[seq % RingSlots];
            {
                std::unique_lock lock(e.M);
                e.Cv.wait(lock, [&] { return e.RingAbort || slot.Pending == 0; });
                if (e.RingAbort)
                    return;
            }
            TRead read;
            if (slot.Buffer->Data())
                read.Bytes = File_.ReadBlock(slot.Buffer->Data(), HASH_BLOCK_SIZE, read.Error);
            else
                read = {-1, ENOMEM, true, false};
            read.Last = read.Bytes < static_cast<std::int64_t>(HASH_BLOCK_SIZE);
            if (read.Last && read.Bytes >= 0)
                read.Changed = File_.ChangedSinceOpen();
            {
                std::lock_guard lock(e.M);
                slot.Seq = seq;
                slot.Bytes = read.Bytes > 0 ? static_cast<std::uint32_t>(read.Bytes) : 0;
                slot.Last = read.Last;
                slot.Pending = (slot.Bytes > 0 ? lanes : 0) + 1;
                e.Reads.push_back(read);
                e.Cv.notify_all();
            }
            if (read.Last)
                return;
            // Helpers that left for want of work come back for the new block.
            e.WakeHelpers(Engine_);
        }
    }

    void EndRing() {
        TEngine& e = *Engine_;
        {
            std::unique_lock lock(e.M);
            e.RingAbort = true;
            e.Cv.notify_all();
        }
        if (Reader_.joinable())
            Reader_.join();
        std::unique_lock lock(e.M);
        e.Cv.wait(lock, [&] { return e.RingInFlight == 0; });
        e.RingActive = false;
    }

    TFileEnd HashInRing(const QString& path) {
        TFileOutcome o;
        o.Path = path;
        if (!OpenWithHeader(o))
            return TFileEnd::Done;

        TEngine& e = *Engine_;
        StartDigests(Run_.Contexts, Options_);
        {
            std::lock_guard lock(e.M);
            e.Lanes.clear();
            for (int a = 0; a < AlgorithmCount; ++a)
                if (Options_.Calc[a])
                    e.Lanes.push_back(TLane{&Run_.Contexts[a]});
            for (TSlot& slot : e.Slots) {
                // Taken at the run's first large file and kept to its end: mapping 25 MiB per
                // file would cost more than hashing a file of two blocks. Huge pages: every digest
                // walks every block, and a cold block is read into it past the page cache, which
                // pins each of its pages for the transfer.
                if (!slot.Buffer)
                    slot.Buffer = std::make_unique<TBlockBuffer>(HASH_BLOCK_SIZE, true);
                slot.Seq = -1;
                slot.Pending = 0;
            }
            e.Reads.clear();
            e.RingAbort = false;
            e.RingActive = true;
        }
        const std::uint32_t startTick = GetTickCount();
        Reader_ = std::thread([this] { ReaderMain(); });
        e.WakeHelpers(Engine_);

        TRead last;
        for (std::int64_t seq = 0;; ++seq) {
            TRead read;
            {
                std::unique_lock lock(e.M);
                TSlot& slot = e.Slots[seq % RingSlots];
                while (e.Reads.empty() || slot.Seq != seq || slot.Pending > 1) {
                    if (!e.DoSomeWork(lock))
                        e.Cv.wait(lock);
                }
                read = e.Reads.front();
                e.Reads.pop_front();
                slot.Pending = 0;
                e.Cv.notify_all();
            }
            // A Stop made on seeing the last block's step ends the file here, before this block's.
            if (seq > 0)
                Sink_.BlockStepShown();
            if (Task_.IsCancelled()) {
                EndRing();
                return Cancel(o);
            }
            Sink_.SynchronizeProBarTxt(Run_.iCount);
            if (read.Bytes > 0) {
                Run_.BytesRead = static_cast<std::uint32_t>(read.Bytes);
                Run_.nProgressPos += read.Bytes;
                Sink_.BlockProgressStep(Run_);
            }
            if (read.Last) {
                last = read;
                break;
            }
        }
        EndRing();

        if (last.Bytes < 0) {
            o.Kind = TFileOutcome::ReadFailed;
            o.Error = last.Error;
            Fail(o);
            return TFileEnd::Done;
        }
        if (last.Changed) {
            o.Kind = TFileOutcome::Changed;
            Fail(o);
            return TFileEnd::Done;
        }
        FinishDigests(Run_.Contexts, Options_, startTick, o);
        Sink_.SynchronizeOutcome(o);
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
    std::shared_ptr<TEngine> Engine_;
    std::thread Reader_;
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
