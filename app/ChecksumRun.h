#pragma once
// The console companion's checksum modes: --check verifies checksum files and saved reports,
// --tag and --untagged write digest lines. Both hash through the same run as the report.

#include "utils/ReportText.h"
#include "verify/Verifier.h"

#include <QStringList>

#include <csignal>

namespace tavrin {

struct TCheckOptions {
    TVerifyOptions Names;
    // What is printed, as coreutils has it: the last of --quiet, --status and --warn holds.
    enum TOutput { Normal, Quiet, Status, Warn } Output = Normal;
    bool IgnoreMissing = false; // a listed file that does not exist is passed over in silence
    bool Strict = false;        // an improperly formatted line fails the check
    // Anything but a good signature by a trusted key fails the check (a bad one always does).
    bool RequireSignature = false;
};

// Verifies every entry of the checksum files ("-" is standard input) and prints the verdicts as
// sha256sum -c does ("NAME: OK" / "NAME: FAILED" / "NAME: FAILED open or read", the reason and the
// counts on standard error, and before a list's verdicts what its signature says). Returns 0 when
// every entry matched, 1 when one did not match or could not be read, a checksum file could not be
// read or held no entry, or a list's signature is bad (with RequireSignature: is not good and
// trusted), 130 after Ctrl-C.
int RunCheck(const QStringList& checksumFiles, const TCheckOptions& options);

enum class TLineFormat {
    Tagged,   // "MD5 (NAME) = hex", one line per selected digest
    Untagged, // "hex  NAME", for exactly one selected digest
    Hashdeep, // hashdeep's HASHDEEP-1.0 header, then "size,hex,...,NAME" (its algorithms only)
};

// Prints the digest lines of each path, in the order of `paths` (hashdeep's header quotes `command`). The
// signals in `watched` are already blocked in every thread. Returns 0, 1 when a file could not be read, 2
// when no digest (or, untagged, more than one) is selected, 130 after Ctrl-C.
int RunDigestLines(const QStringList& paths, const TReportOptions& options, const sigset_t& watched,
                   TLineFormat format, const QByteArray& command = {});

} // namespace tavrin
