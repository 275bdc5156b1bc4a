#pragma once
// Shell helpers: where the user's launchers live, and the program a launcher starts.

#include <QString>
#include <QStringList>

#include <cstddef>

namespace tavrin {

// The user's applications folder ($XDG_DATA_HOME/applications), without a trailing '/': where
// "Open With" finds launchers, so the Send-To launcher goes there.
QString SendToFolder();

// The program path that a Desktop Entry file's Exec line starts, unescaped and unquoted as Desktop
// Entry files have it; empty for a file that is missing or is not such an entry.
QString ResolveShortcut(const QString& path);

// An Exec value split into its arguments at blanks, quotes and the escapes inside them resolved;
// empty when a quote is not closed. Other characters, reserved ones outside quotes included, are
// taken as they are.
QStringList SplitExecLine(const QString& exec);

// True for a 32-bit build (`pointerBytes` 4) on a 64-bit x86 kernel (`machine` as uname gives it).
bool IsWow64(std::size_t pointerBytes, const char* machine);
// The same for this build on this machine.
bool IsWow64();

} // namespace tavrin
