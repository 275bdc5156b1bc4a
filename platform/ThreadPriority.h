#pragma once
// The calling thread's share of the processor against the program's other threads.

#include <memory>

class QThreadPool;

namespace tavrin {

// Lowers the calling thread's priority by `steps` nice levels (only this thread; threads it
// starts afterwards inherit it). Lowering cannot be undone without privileges. False when the
// system refused.
bool LowerThisThreadPriority(int steps);

// A pool whose threads all run `steps` nice levels below the calling thread: every thread it
// will have is started now and lowered, and none ever expires, so none is started later at the
// caller's level (a pool thread inherits the level of the thread that starts it). Wait for its
// tasks, not for the pool: QThreadPool::waitForDone() ends the pool's threads.
std::unique_ptr<QThreadPool> LowPriorityPool(int steps);

} // namespace tavrin
