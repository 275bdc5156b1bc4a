#pragma once
// Filling the work list: folder expansion and the command-line intake.

#include "HashRun.h"

#include <QStringList>

#include <functional>

namespace tavrin {

// Runs once per directory entry while a folder is scanned; the window serves its events there.
using TServeEvents = std::function<void()>;

// Appends the path of every file below `Folder` to `list`, joined as Folder + "/" + name: the
// files of the sub-folders first (depth first, each level in the order the system gives), then
// the folder's own files. Sub-folders whose names start with "." are not entered; such files are
// listed. Links to folders are followed, but each real folder is entered once per call. A folder
// that cannot be read adds nothing. The caller holds the list's lock.
void AddFolderFiles(const QString& Folder, QStringList& list, const TServeEvents& serve);

// True when `path` names a folder, following links.
bool DirectoryExists(const QString& path);
// True when `path` names something that exists and is not a folder, following links.
bool FileExists(const QString& path);

// Each argument in order, under the lock: folders through AddFolderFiles, anything else as given.
void AddCommandLinePaths(TWorkList& work, const QStringList& arguments, const TServeEvents& serve);

} // namespace tavrin
