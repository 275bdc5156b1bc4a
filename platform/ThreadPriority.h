#pragma once
// The share of the processors the program's background threads take from its window's thread.

#include <memory>
#include <sched.h>
#include <sys/types.h>
#include <utility>
#include <vector>

class QThreadPool;

namespace tavrin {

// Lowers the calling thread's priority by `steps` nice levels (only this thread; threads it
// starts afterwards inherit it). Lowering cannot be undone without privileges. False when the
// system refused.
bool LowerThisThreadPriority(int steps);

// Threads kept on one processor until this goes; then each gets back the processors it had.
class TCoreShare {
public:
    TCoreShare() = default;
    TCoreShare(TCoreShare&& other) noexcept : Saved_(std::exchange(other.Saved_, {})) {}
    TCoreShare& operator=(TCoreShare&&) = delete;
    ~TCoreShare();
    // How many threads were moved (the calling thread among them); 0 when none could be.
    std::size_t Threads() const { return Saved_.size(); }

private:
    friend class TBackgroundPool;
    std::vector<std::pair<pid_t, cpu_set_t>> Saved_;
};

// A thread pool for background work whose threads all run `steps` nice levels below the thread
// that makes it. Every thread the pool will have is started now and lowered, and none ever
// expires, so none is started later at the caller's level (a pool thread inherits the level of
// the thread that starts it). Wait for its tasks, not for the pool: QThreadPool::waitForDone()
// ends the pool's threads.
class TBackgroundPool {
public:
    explicit TBackgroundPool(int steps);
    ~TBackgroundPool();
    QThreadPool& Pool() { return *Pool_; }
    // The pool's threads, by kernel thread id.
    const std::vector<pid_t>& Threads() const { return Threads_; }
    // Puts the calling thread and the pool's threads on the processor the caller runs on, until
    // the result goes. For a moment of work that costs more while the pool runs beside it: when
    // the caller rewrites a large part of the process's page tables (a buffer of hundreds of
    // megabytes moved by realloc), every other processor running one of its threads must flush
    // its TLB for each 2 MiB, and on some virtual machines each flush costs a tenth of a
    // millisecond. On the caller's processor the lowered threads wait for it instead.
    [[nodiscard]] TCoreShare ShareCallersCore() const;

private:
    std::unique_ptr<QThreadPool> Pool_;
    std::vector<pid_t> Threads_;
};

} // namespace tavrin
