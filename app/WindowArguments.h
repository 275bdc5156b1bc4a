#pragma once
// The window program's command line: paths, and the few options every Linux program answers
// (--help, --version, -- before paths that start with a dash). Read before Qt starts, so that the
// options work without a display and Qt never sees a path as one of its own options.

#include <QStringList>

namespace tavrin {

struct TWindowArguments {
    enum TAction { Run, Help, Version, Usage };
    TAction Action = Run;
    QStringList Paths;  // Run: the paths, each from its argument's bytes
    QByteArray Text;    // Help, Version: for standard output; Usage: for standard error
    bool Check = false; // Run: the paths are checksum files to verify (-c, --check)
    // Run: the manifest to audit the folder in Paths (at most one) against (--audit MANIFEST).
    QString Audit = QString();
};

TWindowArguments ReadWindowArguments(int argc, const char* const* argv);

// Whether the environment names a display that Qt could open: a platform chosen explicitly, an X
// display or a Wayland socket. False is certain; true is checked by Qt itself.
bool NamesDisplay();

// The message, for standard error, when the window cannot open for want of a display: none named
// in the environment, or the one named did not answer.
QByteArray NoDisplayText(bool named);

} // namespace tavrin
