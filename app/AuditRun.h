#pragma once
// The console companion's audits: --audit puts every file of a folder in one class against its
// manifest, --update writes the manifest anew.

#include "verify/Audit.h"

#include <QStringList>

namespace tavrin {

// Audits (or updates) against `manifest` and prints one line per file that is not unchanged
// ("CLASS  NAME", names as --check prints them) or with `json` one object per file, then the
// counts. Returns 0 when every file is unchanged (an update: when the manifest was written), 1
// when anything differs, 2 on trouble (the manifest unreadable, empty, or not written), 130
// after Ctrl-C.
int RunAudit(const QString& manifest, const TAuditOptions& options, bool json);

} // namespace tavrin
