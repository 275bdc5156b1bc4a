#pragma once
// What tavrin-cli's sinks share: the progress line on standard error (a terminal only) and the end
// of a run made known to the main thread, which waits in sigwait.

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
    void EndRun() {
        Clear();
        std::fflush(stdout);
        Ended_.store(true);
        ::kill(::getpid(), SIGUSR1);
    }
    bool Ended() const { return Ended_.load(); }

private:
    const bool Enabled_ = ::isatty(STDERR_FILENO) == 1;
    bool Shown_ = false;
    std::atomic<bool> Ended_{false};
};

} // namespace tavrin
