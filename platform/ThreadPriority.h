#pragma once
// The calling thread's share of the processor against the program's other threads.

namespace tavrin {

// Lowers the calling thread's priority by `steps` nice levels (only this thread; threads it
// starts afterwards inherit it). Lowering cannot be undone without privileges. False when the
// system refused.
bool LowerThisThreadPriority(int steps);

} // namespace tavrin
