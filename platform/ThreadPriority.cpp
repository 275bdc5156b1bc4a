#include "platform/ThreadPriority.h"

#include <QThreadPool>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrin {

namespace {

pid_t ThisThread() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// What the lowering tasks of the pool being made need, under a standard mutex: the pool's own
// hand-over of a task is invisible to the thread sanitizer, so the task carries nothing itself.
struct TLowering {
    std::mutex Lock;
    std::condition_variable Changed;
    int Steps = 0;
    std::size_t Wanted = 0;
    std::vector<pid_t>* Ids = nullptr; // null once the pool is made
};

TLowering& Lowering() {
    static TLowering lowering;
    return lowering;
}

// One task per thread of the pool being made: each lowers its thread, notes its id and holds the
// thread until every thread has one.
class TLowerEntry final : public QRunnable {
public:
    TLowerEntry() { setAutoDelete(false); }
    void run() override {
        TLowering& lowering = Lowering();
        std::unique_lock lock(lowering.Lock);
        LowerThisThreadPriority(lowering.Steps);
        lowering.Ids->push_back(ThisThread());
        lowering.Changed.notify_all();
        lowering.Changed.wait(
            lock, [&lowering] { return !lowering.Ids || lowering.Ids->size() >= lowering.Wanted; });
    }
};

TLowerEntry& LowerEntry() {
    static TLowerEntry entry;
    return entry;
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

TCoreShare::~TCoreShare() {
    // The caller was moved first: it goes back last, once the others may run elsewhere again.
    for (auto it = Saved_.rbegin(); it != Saved_.rend(); ++it)
        ::sched_setaffinity(it->first, sizeof(cpu_set_t), &it->second);
}

TBackgroundPool::TBackgroundPool(int steps) : Pool_(std::make_unique<QThreadPool>()) {
    Pool_->setExpiryTimeout(-1);
    const auto threads = static_cast<std::size_t>(Pool_->maxThreadCount());
    // One pool at a time: the lowering tasks share one place.
    static std::mutex making;
    std::lock_guard oneAtATime(making);
    TLowering& lowering = Lowering();
    {
        std::lock_guard lock(lowering.Lock);
        lowering.Steps = steps;
        lowering.Wanted = threads;
        lowering.Ids = &Threads_;
    }
    // Every thread takes one task, as none ends before all have started. The wait is on the
    // tasks, not the pool (see above).
    for (std::size_t i = 0; i < threads; ++i)
        Pool_->start(&LowerEntry());
    std::unique_lock lock(lowering.Lock);
    lowering.Changed.wait(lock, [this, threads] { return Threads_.size() >= threads; });
    lowering.Ids = nullptr;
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
