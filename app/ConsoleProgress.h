#pragma once
// What tavrin-cli's sinks share: the progress line on standard error (a terminal only) and the end
// of a run made known to the main thread, which waits in sigwait.

#include "HashRun.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace tavrin {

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

} // namespace tavrin
