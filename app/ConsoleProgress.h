#pragma once
// What tavrin-cli's sinks share: the signals the main thread waits for, the progress line on
// standard error (a terminal only), the run's progress steps, and the end of a run made known to
// the main thread, which waits in sigwait.

#include "hashrun/HashRun.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace tavrin {

// Ctrl-C and the other ends asked of the program, and the run's own end (SIGUSR1). Blocked in
// every thread; the main thread takes them with sigwait.
inline sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaddset(&set, s);
    return set;
}

// Runs `work` on a thread of its own while this one waits in sigwait for `watched` (blocked since
// before the threads that must not take them were started). The first Ctrl-C or other end asked
// for cancels `task`; a second one, or one while the sink is not hashing yet (a list read from a
// terminal may never end), quits at once with status 130. The sink's progress line is cleared and
// standard output flushed either way.
template <class TSink, class TTask, class TWork>
void RunWatchingSignals(const sigset_t& watched, TSink& sink, TTask& task, TWork&& work) {
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        work();
        ended.store(true);
        ::kill(::getpid(), SIGUSR1);
    });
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
    worker.join();
    sink.ClearProgress();
    std::fflush(stdout);
}

class TConsoleProgress {
public:
    // "INDEX/COUNT  PERCENT%" over the line shown before.
    void Draw(long long index, long long count, long long percent) {
        if (!Enabled_)
            return;
        std::fprintf(stderr, "\r\033[K%lld/%lld  %3lld%%", index, count, percent);
        std::fflush(stderr);
        Shown_ = true;
    }
    void Clear() {
        if (Shown_) {
            std::fputs("\r\033[K", stderr);
            Shown_ = false;
        }
    }
    // The run's last step: the line goes, the report is flushed and the main thread wakes.
    // `mayContinue` is the end-of-run step's: false when the run stopped before the list's end.
    void EndRun(bool mayContinue) {
        EndedEarly_ = !mayContinue;
        Clear();
        std::fflush(stdout);
        Ended_.store(true);
        ::kill(::getpid(), SIGUSR1);
    }
    // Waits in sigwait for the run's end: the first Ctrl-C (or other watched signal) cancels the run,
    // a second one quits at once, without waiting for the block in progress.
    void WaitForEnd(const sigset_t& watched, THashTask& task) {
        int interrupts = 0;
        while (!Ended_.load()) {
            int s = 0;
            if (sigwait(&watched, &s) != 0 || s == SIGUSR1)
                continue;
            if (++interrupts > 1) {
                Clear();
                std::fflush(stdout);
                ::_exit(130);
            }
            task.Cancel();
        }
    }

    // After WaitForEnd: whether the run stopped early because it was cancelled (by Ctrl-C).
    bool Cancelled(const THashTask& task) const { return EndedEarly_ && task.IsCancelled(); }

private:
    const bool Enabled_ = ::isatty(STDERR_FILENO) == 1;
    bool Shown_ = false;
    bool EndedEarly_ = false; // written before Ended_ is set, read after it is seen
    std::atomic<bool> Ended_{false};
};

// The progress steps of a console sink: the bar's position and the caption's index kept for the
// progress line, failures counted, the end made known. The sink words the outcomes and draws.
class TConsoleSteps : public THashRunSink {
public:
    void SynchronizeProBarTxt(std::int32_t index) override {
        Index_ = index;
        Draw();
    }
    void FileFailureProgressStep(const TRunState& run) override {
        ++Failures_;
        Position_ = ClampPosition(RoundPosition(FileFailureFormula(run)));
        Draw();
    }
    void BlockProgressStep(const TRunState& run) override {
        Position_ = ClampPosition(RoundPosition(BlockFormula(run)));
        Draw();
    }
    bool EndOfRunStep(const TRunState&, bool mayContinue) override {
        Progress_.EndRun(mayContinue);
        return true;
    }

    void WaitForEnd(const sigset_t& watched, THashTask& task) { Progress_.WaitForEnd(watched, task); }
    bool Cancelled(const THashTask& task) const { return Progress_.Cancelled(task); }
    // Entries that failed to open, size or read.
    int Failures() const { return Failures_; }
    void ClearProgress() { Progress_.Clear(); }

protected:
    // Draws the progress line from Index_ and Position_.
    virtual void Draw() = 0;

    TConsoleProgress Progress_;
    std::int32_t Index_ = 0;
    std::int64_t Position_ = 0;

private:
    int Failures_ = 0;
};

} // namespace tavrin
