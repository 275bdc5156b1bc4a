#include "platform/ThreadPriority.h"

#include <QThreadPool>

#include <cerrno>
#include <latch>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrin {

namespace {

pid_t ThisThread() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

} // namespace

bool LowerThisThreadPriority(int steps) {
    // On Linux a nice value belongs to a thread, named by its id.
    const auto tid = static_cast<id_t>(ThisThread());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (now == -1 && errno != 0)
        return false;
    return ::setpriority(PRIO_PROCESS, tid, now + steps) == 0;
}

TCoreShare& TCoreShare::operator=(TCoreShare&& other) noexcept {
    if (this != &other) {
        TCoreShare gone(std::move(*this));
        Saved_ = std::exchange(other.Saved_, {});
    }
    return *this;
}

TCoreShare::~TCoreShare() {
    // The caller was moved first: it goes back last, once the others may run elsewhere again.
    for (auto it = Saved_.rbegin(); it != Saved_.rend(); ++it)
        ::sched_setaffinity(it->first, sizeof(cpu_set_t), &it->second);
}

TBackgroundPool::TBackgroundPool(int steps) : Pool_(std::make_unique<QThreadPool>()) {
    Pool_->setExpiryTimeout(-1);
    const int threads = Pool_->maxThreadCount();
    // Every thread takes one of these tasks, as none ends before all have started. The wait is
    // on the latch, not the pool (see above). The tasks share what they fill in, as they may
    // still be returning from the latch when this returns.
    struct TStart {
        explicit TStart(int threads) : Started(threads + 1) {}
        std::latch Started;
        std::mutex Lock;
        std::vector<pid_t> Ids;
    };
    auto start = std::make_shared<TStart>(threads);
    for (int i = 0; i < threads; ++i)
        Pool_->start([start, steps] {
            LowerThisThreadPriority(steps);
            {
                std::lock_guard lock(start->Lock);
                start->Ids.push_back(ThisThread());
            }
            start->Started.arrive_and_wait();
        });
    start->Started.arrive_and_wait();
    std::lock_guard lock(start->Lock);
    Threads_ = start->Ids;
}

TBackgroundPool::~TBackgroundPool() = default;

TCoreShare TBackgroundPool::ShareCallersCore() const {
    TCoreShare share;
    const int cpu = ::sched_getcpu();
    if (cpu < 0 || cpu >= CPU_SETSIZE)
        return share;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    std::vector<pid_t> threads{ThisThread()};
    threads.insert(threads.end(), Threads_.begin(), Threads_.end());
    for (const pid_t tid : threads) {
        cpu_set_t had;
        if (::sched_getaffinity(tid, sizeof had, &had) != 0)
            continue;
        if (::sched_setaffinity(tid, sizeof one, &one) == 0)
            share.Saved_.emplace_back(tid, had);
        else if (tid == threads.front())
            break; // the caller could not be kept there: moving the others would only slow them
    }
    return share;
}

} // namespace tavrin
