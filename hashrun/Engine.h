#pragma once
// What a run's worker shares with its helpers and the ring's reader: the small files queued to be
// hashed ahead, the ring of the large file in progress, and the one mutex over both. The helpers
// hold the engine, so one that the pool starts after the run has ended finds it stopped.

#include "hashrun/HelperPool.h"
#include "hashrun/Ring.h"
#include "hashrun/SmallFiles.h"
#include "utils/ReportText.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class QThreadPool;

namespace tavrin {

class TEngine final : public THelpedWork {
public:
    TEngine(const TReportOptions& options, QThreadPool& pool);

    std::mutex M;
    std::condition_variable Cv;

    // Jobs for list entries [Jobs.front()->Outcome.Index, NextJob).
    std::deque<std::unique_ptr<TJob>> Jobs;
    std::int32_t NextJob = 0;

    TRing Ring;

    const TReportOptions& Options() const { return Options_; }

    // Does one piece of work, if there is any: a piece of a block for one digest, else a small
    // file. `lock` is held on entry and on return, not during the work.
    bool DoSomeWork(std::unique_lock<std::mutex>& lock);

    // Starts helpers up to the limit (lock not held).
    void WakeHelpers(const std::shared_ptr<TEngine>& self);

    // Ends all work: nothing runs on the engine's data once this returns.
    void Stop();

    bool Help() override;

private:
    const TReportOptions Options_;
    QThreadPool& Pool_;
    int HelperLimit_ = 0;
    int Helpers_ = 0; // started and not yet returned
    int JobsInFlight_ = 0;
    bool Stopped_ = false;
    std::vector<std::unique_ptr<TKit>> Kits_;
};

} // namespace tavrin
