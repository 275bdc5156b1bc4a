#pragma once
// The hash run without widgets: the worker that hashes every entry of the work list and hands each
// change of the user interface to a sink as one synchronous step.

#include "hashlib/HashLib.h"
#include "hashrun/PathList.h"
#include "hashrun/RunState.h"
#include "utils/FileOutcome.h"
#include "utils/ReportText.h"

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class QThreadPool;

namespace tavrin {

// The work list and the lock that guards it between intakes, which append to it, and the worker.
struct TWorkList {
    TPathList FileList;
    std::recursive_mutex FileListLock;
    // Set while an intake is still adding to the list: a worker that has come to its end waits for
    // more entries, or for the flag to be cleared, instead of ending the run.
    bool Growing = false;
    std::condition_variable_any Grown;
    // The sizes of the entries that are files, as the intakes found them: what the run's progress
    // is measured against. Entries listed by other means add nothing.
    std::int64_t BytesListed = 0;

    qsizetype Count() {
        std::lock_guard lock(FileListLock);
        return FileList.size();
    }
    std::int64_t Bytes() {
        std::lock_guard lock(FileListLock);
        return BytesListed;
    }
    void Append(const QStringList& paths, std::int64_t bytes = 0) {
        {
            std::lock_guard lock(FileListLock);
            FileList.append(paths);
            BytesListed += bytes;
        }
        Grown.notify_all();
    }
    void SetGrowing(bool growing) {
        {
            std::lock_guard lock(FileListLock);
            Growing = growing;
        }
        Grown.notify_all();
    }
    // Wakes a worker waiting for entries, so that it sees a cancel.
    void Wake() {
        { std::lock_guard lock(FileListLock); }
        Grown.notify_all();
    }

    // Entries "-" name standard input (the console's lists; the window has none): opened as
    // descriptor 0 in their turn and read as a stream.
    bool DashIsStandardInput = false;

    bool IsStandardInput(const QString& path) const {
        return DashIsStandardInput && path == QLatin1String("-");
    }
};

// The run's task: the worker polls the flag before every block.
class THashTask {
public:
    void Cancel() { Cancelled_.store(true, std::memory_order_relaxed); }
    bool IsCancelled() const { return Cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> Cancelled_{false};
};

// The UI steps. The worker calls each one and goes on only after it has returned, so a step may
// read the run state: it cannot change under it. What the run found comes as outcomes, never as
// text: ReportText words them.
class THashRunSink {
public:
    virtual ~THashRunSink() = default;
    // A file was opened and sized: its header's facts are set (Kind is Opened). Comes before the
    // file's blocks, so that the report can show which file is being read.
    virtual void SynchronizeHeader(const TFileOutcome& file) = 0;
    // How the entry ended: once per entry the worker took up, in list order. The entry of a
    // cancelled run's file in progress ends Cancelled.
    virtual void SynchronizeOutcome(const TFileOutcome& outcome) = 0;
    virtual void SynchronizeProBarTxt(std::int32_t index) = 0;
    virtual void FileFailureProgressStep(const TRunState& run) = 0;
    virtual void BlockProgressStep(const TRunState& run) = 0;
    // Called between the blocks of a file, just before the worker looks for a Stop: a sink that
    // shows steps later than it is given them waits here until the last block's step is shown,
    // so that a Stop made on seeing it ends the file at the next block. The worker has already
    // hashed its share of that next block, so the wait overlaps with work.
    virtual void BlockStepShown() {}
    // Ends the run and returns true; with `mayContinue` (the list was exhausted, the run was not
    // cancelled) it may instead return false when paths arrived after the worker's last look at
    // the list, and the worker goes on with them.
    virtual bool EndOfRunStep(const TRunState& run, bool mayContinue) = 0;
};

// The worker: hashes FileList[0..] until the list is exhausted or `task` is cancelled, then runs the
// end-of-run step. Helpers go to `pool` (at most one fewer than its threads); the worker does any
// work no helper has taken, so a pool whose only thread is the worker's still ends the run.
// The steps reach `sink` from the worker's thread, in list order, as if the files were hashed
// one after the other.
void HashWorker(TRunState& run, const TReportOptions& options, TWorkList& work, const THashTask& task,
                THashRunSink& sink, QThreadPool& pool);

// Creates the run's task and starts the worker on `pool`. The pool keeps its own reference to the
// task and the run state until the worker returns. `sink` and `work` must outlive the run.
std::shared_ptr<THashTask> StartHashRun(QThreadPool& pool, const TReportOptions& options, TWorkList& work,
                                        THashRunSink& sink);

} // namespace tavrin
