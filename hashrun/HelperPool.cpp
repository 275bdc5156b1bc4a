#include "hashrun/HelperPool.h"

#include <QRunnable>
#include <QThreadPool>

#include <deque>
#include <mutex>
#include <utility>

namespace tavrin {

namespace {

struct THelper {
    std::shared_ptr<THelpedWork> Work;
    QThreadPool* Pool;
};

// Helpers reach their work through a queue under a standard mutex, not through state the pool
// carries: the pool's own hand-off is invisible to the thread sanitizer.
std::mutex& QueueLock() {
    static std::mutex lock;
    return lock;
}
std::deque<THelper>& Queue() {
    static std::deque<THelper> queue;
    return queue;
}

class THelperEntry final : public QRunnable {
public:
    THelperEntry() { setAutoDelete(false); }
    void run() override {
        THelper helper;
        {
            std::lock_guard lock(QueueLock());
            if (Queue().empty())
                return;
            helper = std::move(Queue().front());
            Queue().pop_front();
        }
        if (helper.Work->Help())
            StartHelpers(*helper.Pool, helper.Work, 1);
    }
};

THelperEntry& Entry() {
    static THelperEntry entry;
    return entry;
}

} // namespace

void StartHelpers(QThreadPool& pool, const std::shared_ptr<THelpedWork>& work, int count) {
    {
        std::lock_guard lock(QueueLock());
        for (int i = 0; i < count; ++i)
            Queue().push_back({work, &pool});
    }
    for (int i = 0; i < count; ++i)
        pool.start(&Entry());
}

} // namespace tavrin
