#pragma once

namespace tavrin {

// The console companion: hashes the paths of the command line and prints the report on standard
// output. Returns the exit status: 0 all hashed, 1 a failure text was printed, 130 cancelled,
// 2 a usage error.
int RunConsole(int argc, char** argv);

} // namespace tavrin
