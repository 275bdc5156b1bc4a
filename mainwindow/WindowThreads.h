#pragma once
// The threads the window's answering depends on, asked to be served soon.

namespace tavrin {

// Asks for short time slices (platform/LatencyHint.h) for the calling thread, the window's, and
// for the threads of Qt's global thread pool, which the raster paint engine hands large fills to
// while the window's thread waits: while a run's threads keep both cores busy, each paint
// otherwise waits for a core twice, once for the helper and once for the window. Every thread's
// share of the processor stays as it is. Call once, on the window's thread, before the window is
// shown; where the system refuses the hint nothing changes.
void HintWindowThreads();

} // namespace tavrin
