#pragma once
// Pool threads that help a run along. A helper never waits in a pool thread: the pool may be
// shared with work the window waits for (the raster engine draws with it). It works for a short
// while, then queues itself behind whatever else the pool has; with nothing to do it leaves, and
// new work starts it again.

#include <memory>

class QThreadPool;

namespace tavrin {

class THelpedWork {
public:
    virtual ~THelpedWork() = default;
    // Works for a short slice; true when the helper should come back after the pool's other work.
    virtual bool Help() = 0;
};

// Starts `count` helpers for `work` on `pool`; each holds `work` while it runs or waits its turn.
void StartHelpers(QThreadPool& pool, const std::shared_ptr<THelpedWork>& work, int count);

} // namespace tavrin
