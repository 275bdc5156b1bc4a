#include "platform/ThreadPriority.h"

#include <QThreadPool>

#include <cerrno>
#include <latch>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrin {

bool LowerThisThreadPriority(int steps) {
    // On Linux a nice value belongs to a thread, named by its id.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (now == -1 && errno != 0)
        return false;
    return ::setpriority(PRIO_PROCESS, tid, now + steps) == 0;
}

std::unique_ptr<QThreadPool> LowPriorityPool(int steps) {
    auto pool = std::make_unique<QThreadPool>();
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    // Every thread takes one of these tasks, as none ends before all have started. The wait is
    // on the latch, not the pool: QThreadPool::waitForDone() also ends the pool's threads, and
    // the ones started after it would run at the caller's level. The tasks share the latch, as
    // they may still be returning from it when this returns.
    auto started = std::make_shared<std::latch>(threads + 1);
    for (int i = 0; i < threads; ++i)
        pool->start([started, steps] {
            LowerThisThreadPriority(steps);
            started->arrive_and_wait();
        });
    started->arrive_and_wait();
    return pool;
}

} // namespace tavrin
