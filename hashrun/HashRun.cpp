#include "hashrun/HashRun.h"

#include "hashrun/Engine.h"
#include "platform/FileIo.h"
#include "platform/TickCount.h"

#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

namespace tavrin {

namespace {

// How far ahead of the file in progress small files are hashed: far enough that the worker rarely
// waits for a helper the system has set aside, and queued in halves so that helpers rarely
// run out of work and have to be woken again.
constexpr int JobWindow = 512;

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
                if (WaitForEntries())
                    continue;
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
    // While an intake is still adding to the list, waits for its next entries: true when there are
    // more to hash, false when the intake is done or the run was cancelled.
    bool WaitForEntries() {
        std::unique_lock lock(Work_.FileListLock);
        Work_.Grown.wait(lock, [this] {
            return !Work_.Growing || Task_.IsCancelled() || Work_.FileList.size() > Run_.FileCount;
        });
        if (Task_.IsCancelled() || Work_.FileList.size() <= Run_.FileCount ||
            Run_.FileCount == std::numeric_limits<std::int32_t>::max())
            return false;
        const qsizetype n = Work_.FileList.size();
        Run_.FileCount = n > std::numeric_limits<std::int32_t>::max()
                             ? std::numeric_limits<std::int32_t>::max()
                             : static_cast<std::int32_t>(n);
        return true;
    }

    // Stops helpers and the reader; what they hashed ahead is dropped.
    void Shutdown() {
        if (Engine_)
            Engine_->Stop();
        if (Reader_.joinable())
            Reader_.join();
    }

    void Advance() {
        Run_.BytesBefore += Run_.nProgressPos;
        Run_.nProgressPos = 0;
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
                if (Work_.IsStandardInput(job->Outcome.Path)) {
                    // Read in its turn, once: never opened ahead.
                    job->Declined = true;
                    job->State = TJob::Finished;
                }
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
        const bool opened =
            Work_.IsStandardInput(o.Path) ? File_.OpenStandardInput(o.Error) : File_.Open(o.Path, o.Error);
        if (!opened) {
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
        // A stream's size is the bytes read: its header comes at its end (StreamHeader).
        if (!File_.IsStream())
            Sink_.SynchronizeHeader(o);
        return true;
    }

    void StreamHeader(TFileOutcome& o) {
        if (!File_.IsStream())
            return;
        o.Size = Run_.nProgressPos;
        Sink_.SynchronizeHeader(o);
    }

    TFileEnd HeaderOnly() {
        TFileOutcome o;
        o.Path = ListEntry(Work_, Run_.iCount);
        if (!OpenWithHeader(o))
            return TFileEnd::Done;
        File_.Close();
        StreamHeader(o);
        o.Kind = TFileOutcome::NotHashed;
        Sink_.SynchronizeOutcome(o);
        Advance();
        return TFileEnd::Done;
    }

    void EndRing() {
        TEngine& e = *Engine_;
        {
            std::unique_lock lock(e.M);
            e.Ring.Abort = true;
            e.Cv.notify_all();
        }
        if (Reader_.joinable())
            Reader_.join();
        std::unique_lock lock(e.M);
        e.Cv.wait(lock, [&] { return e.Ring.InFlight == 0; });
        e.Ring.Active = false;
    }

    TFileEnd HashInRing(const QString& path) {
        TFileOutcome o;
        o.Path = path;
        if (!OpenWithHeader(o))
            return TFileEnd::Done;

        TEngine& e = *Engine_;
        StartDigests(Run_.Contexts, Options_);
        std::vector<THashContext*> contexts;
        bool allFast = true;
        for (int a = 0; a < AlgorithmCount; ++a) {
            if (Options_.Calc[a]) {
                contexts.push_back(&Run_.Contexts[a]);
                allFast = allFast && Algorithms[a].Fast;
            }
        }
        {
            std::lock_guard lock(e.M);
            e.Ring.Start(contexts, allFast);
        }
        const std::uint32_t startTick = GetTickCount();
        const bool stream = File_.IsStream();
        if (stream) {
            // A stream may keep the reader waiting for ever: it gives up when the ring is ended,
            // and meanwhile wakes the worker to look for a Stop.
            File_.SetInterrupt([&e] {
                std::lock_guard lock(e.M);
                e.Cv.notify_all();
                return e.Ring.Abort;
            });
        }
        // Helpers that left for want of work come back for each new block.
        Reader_ = std::thread(
            [this, &e] { e.Ring.ReadAll(File_, e.M, e.Cv, [this] { Engine_->WakeHelpers(Engine_); }); });
        e.WakeHelpers(Engine_);

        TRead last;
        for (std::int64_t seq = 0;; ++seq) {
            TRead read;
            {
                std::unique_lock lock(e.M);
                TSlot& slot = e.Ring.Slots[seq % RingSlots];
                while (e.Ring.Reads.empty() || slot.Seq != seq || slot.Pending > 1) {
                    if (stream && Task_.IsCancelled())
                        break;
                    if (!e.DoSomeWork(lock))
                        e.Cv.wait(lock);
                }
                if (stream && Task_.IsCancelled()) {
                    lock.unlock();
                    EndRing();
                    StreamHeader(o);
                    return Cancel(o);
                }
                read = e.Ring.Reads.front();
                e.Ring.Reads.pop_front();
                slot.Pending = 0;
                e.Cv.notify_all();
            }
            // A Stop made on seeing the last block's step ends the file here, before this block's.
            if (seq > 0)
                Sink_.BlockStepShown();
            if (Task_.IsCancelled()) {
                EndRing();
                StreamHeader(o);
                return Cancel(o);
            }
            Sink_.SynchronizeProBarTxt(Run_.iCount);
            if (read.Bytes > 0) {
                Run_.BytesRead = static_cast<std::uint32_t>(read.Bytes);
                Run_.nProgressPos += read.Bytes;
                // A stream has no size to show a share of.
                if (!stream)
                    Sink_.BlockProgressStep(Run_);
            }
            if (read.Last) {
                last = read;
                break;
            }
        }
        EndRing();
        StreamHeader(o);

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
