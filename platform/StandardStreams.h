#pragma once
// Descriptors 0, 1 and 2 as the program found them. One that is closed at start would be taken by
// the next file the program opens (or one of Qt's own descriptors), and reading standard input or
// writing a report would then touch that file.

namespace tavrin {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Call first thing in main,
// before any thread or descriptor exists.
void GuardStandardDescriptors();

// True when descriptor 0 was closed at start: standard input is no stream to read, and what now
// stands there is our own /dev/null.
bool StandardInputWasClosed();

} // namespace tavrin
