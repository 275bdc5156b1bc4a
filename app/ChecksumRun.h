#pragma once
// The console companion's checksum modes: --check verifies checksum files and saved reports,
// --tag writes BSD-tagged digest lines. Both hash through the same run as the report.

#include "utils/ReportText.h"

#include <QStringList>

#include <csignal>

namespace tavrin {

// Verifies every entry of the checksum files ("-" is standard input); relative names are taken
// beside their checksum file. Prints "NAME: OK" / "NAME: FAILED" / "NAME: FAILED open or read"
// (with `quiet` only the failures) and the counts on standard error. Returns 0 when every entry
// matched, 1 when one did not match or could not be read, 2 when a checksum file could not be
// read or held no entry, 130 after Ctrl-C.
int RunCheck(const QStringList& checksumFiles, bool quiet);

// Prints "MD5 (NAME) = hex" ... for each selected digest of each path, in the order of `paths`.
// The signals in `watched` are already blocked in every thread. Returns 0, 1 when a file could
// not be read, 2 when no digest is selected, 130 after Ctrl-C.
int RunTagLines(const QStringList& paths, const TReportOptions& options, const sigset_t& watched);

} // namespace tavrin
