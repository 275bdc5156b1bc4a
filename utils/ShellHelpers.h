#pragma once
// Shell helpers: where the user's launchers live, and the program a launcher starts.

#include <QString>
#include <QStringList>

namespace tavrin {

inline constexpr int CSIDL_SENDTO = 9;

// The folder of a kind of shell folder, without a trailing '/'; empty for kinds that have none.
// CSIDL_SENDTO: the user's applications folder ($XDG_DATA_HOME/applications), where "Open With"
// finds launchers.
QString GetSpecialFolderPath(int csidl);

// The program path that a Desktop Entry file's Exec line starts, unescaped and unquoted as Desktop
// Entry files have it; empty for a file that is missing or is not such an entry.
QString ResolveShortcut(const QString& path);

// An Exec value split into its arguments, escapes and quotes resolved; empty when it is malformed
// (an unterminated quote, a reserved character outside quotes).
QStringList SplitExecLine(const QString& exec);

// True for a 32-bit build running on a 64-bit kernel.
bool IsWow64();

} // namespace tavrin
