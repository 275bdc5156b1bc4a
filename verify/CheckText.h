#pragma once
// The window's wording of a check: a header per checksum file, the verdict lines as tavrin-cli
// prints them (with the reason of a file that could not be read), the problems with a checksum
// file, and the closing summary.

#include "verify/Verifier.h"

#include <QString>

namespace tavrin {

// "校验文件: PATH", the line before a checksum file's verdicts.
QString CheckListHeader(const QString& checksumFile);
// "NAME: OK", "NAME: FAILED", "NAME: FAILED open or read (REASON)", without a line end.
QString CheckVerdictText(const TVerdict& verdict);
// Why a checksum file was not checked: it could not be read (`error`, or NotRegularList), or
// held no entry (error 0).
QString CheckListProblem(const QString& checksumFile, int error);
// The closing line: how many entries matched, did not match, could not be read or found, and how
// many lines were not understood; "stopped" when the user stopped the check.
QString CheckSummaryText(const TVerifyCounts& counts);
// The line before the failures repeated after the summary.
QString CheckFailuresHeader();

} // namespace tavrin
