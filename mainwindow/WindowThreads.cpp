#include "mainwindow/WindowThreads.h"

#include "platform/LatencyHint.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tavrin {

namespace {

// A third of the default slice on two cores: long enough for a paint or a batch's append, short
// enough that a woken window thread goes before a run's thread in the middle of its slice.
constexpr unsigned SliceMicroseconds = 300;
constexpr int MaxHintedPoolThreads = 4;

} // namespace

void HintWindowThreads() {
    if (!AskForShortSlices(SliceMicroseconds))
        return;
    // The pool's threads are started now, each asks for itself, and they are kept: a thread the
    // pool started later would have the default slice. Each task waits until all have begun, so
    // that each runs on a thread of its own.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    struct TStart {
        std::mutex Mutex;
        std::condition_variable Begun;
        int Count = 0;
    };
    const auto start = std::make_shared<TStart>();
    // A few at most: a machine with more cores than that is seldom short of one for a paint.
    const int threads = std::min(pool->maxThreadCount(), MaxHintedPoolThreads);
    for (int i = 0; i < threads; ++i)
        pool->start([start, threads] {
            AskForShortSlices(SliceMicroseconds);
            std::unique_lock lock(start->Mutex);
            ++start->Count;
            start->Begun.notify_all();
            start->Begun.wait_for(lock, std::chrono::seconds(1), [&] { return start->Count >= threads; });
        });
}

} // namespace tavrin
