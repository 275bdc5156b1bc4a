#pragma once
// A latency hint for threads that do little work but must answer soon (the window's thread): a
// shorter time slice under the Linux scheduler, the thread's weight and so its share of the
// processor unchanged. Nothing else on the system gets less for it.

namespace tavrin {

// Asks for a time slice of `microseconds` for the calling thread (Linux 6.6 and later: a woken
// thread with a shorter slice gets an earlier deadline and runs sooner). Its policy and nice value
// stay as they are; threads it starts later get the default slice. False, and nothing changed,
// where the system refuses it (an older kernel, a policy other than the ordinary one).
bool AskForShortSlices(unsigned microseconds);

} // namespace tavrin
