#pragma once
// The window's wording of an audit against a manifest: its header, one line per file with its
// class in the report's language, the summary of the counts, and why a manifest was not used.

#include "verify/Audit.h"

#include <QString>

namespace tavrin {

// "审计清单: MANIFEST", the line before the audit's findings.
QString AuditHeader(const QString& manifest);
// "已修改: NAME", "已移动: NAME (原位置: OLD)", "无法读取: NAME (REASON)"..., without a line end.
QString AuditFindingText(const TAuditFinding& finding);
// Why the manifest was not used: it could not be read (`error`, NotRegularList, EFBIG) or held no
// entry (error 0).
QString AuditManifestProblem(const QString& manifest, int error);
// The counts of every class; "stopped" when the user stopped the audit.
QString AuditSummaryText(const TAuditCounts& counts);

} // namespace tavrin
