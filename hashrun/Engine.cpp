/*
 * Shares work between threads under one mutex, M. DoSomeWork takes one unit, a piece of the ring
 * before a waiting job, and pool helpers repeat it in short slices. Stop refuses new work and
 * waits out what is running.
 */
#include "hashrun/Engine.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>

namespace tavrin {

namespace {

// Helpers beyond the pool's other threads would only wait.
constexpr int MaxHelpers = 3;
// How long a helper keeps a pool thread before it lets other queued work go first.
constexpr std::chrono::milliseconds HelperSlice{4};

} // namespace

TEngine::TEngine(const TReportOptions& options, QThreadPool& pool) : Options_(options), Pool_(pool) {
    // Leaves one pool thread out: a pool of 1 gets no helpers, of 3 two, of 8 the maximum of
    // three.
    HelperLimit_ = std::clamp(pool.maxThreadCount() - 1, 0, MaxHelpers);
}

bool TEngine::DoSomeWork(std::unique_lock<std::mutex>& lock) {
    if (Stopped_)
        return false;
    if (Ring.HashPiece(lock, Cv))
        return true;
    for (auto& job : Jobs) {
        if (job->State != TJob::Waiting)
            continue;
        // Marked under the lock, so no other thread takes the same job while it runs unlocked.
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
        RunJob(taken, *kit, Options_);
        lock.lock();
        --JobsInFlight_;
        Kits_.push_back(std::move(kit));
        taken.State = TJob::Finished;
        Cv.notify_all();
        return true;
    }
    return false;
}

void TEngine::WakeHelpers(const std::shared_ptr<TEngine>& self) {
    int start = 0;
    {
        std::lock_guard lock(M);
        if (Stopped_)
            return;
        start = HelperLimit_ - Helpers_;
        // Places are reserved before the helpers start, so concurrent calls cannot exceed the
        // limit together.
        Helpers_ += std::max(start, 0);
    }
    if (start > 0)
        StartHelpers(Pool_, self, start);
}

bool TEngine::Help() {
    std::unique_lock lock(M);
    const auto until = std::chrono::steady_clock::now() + HelperSlice;
    while (!Stopped_ && DoSomeWork(lock)) {
        if (std::chrono::steady_clock::now() >= until) {
            // True keeps this helper counted in Helpers_; only the false return gives its place
            // up.
            if (!Stopped_)
                return true;
            break;
        }
    }
    --Helpers_;
    return false;
}

void TEngine::Stop() {
    std::unique_lock lock(M);
    Stopped_ = true;
    Ring.Abort = true;
    Cv.notify_all();
    // RunJob uses its job without the lock, so Jobs may be cleared only once none is in flight.
    Cv.wait(lock, [this] { return JobsInFlight_ == 0 && Ring.InFlight == 0; });
    Jobs.clear();
}

} // namespace tavrin
