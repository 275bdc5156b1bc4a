#pragma once
// Filling the work list: folder expansion and the command-line intake.

#include "HashRun.h"

#include <QStringList>

#include <functional>

namespace tavrin {

// Runs once per directory entry while a folder is scanned; the window serves its events there.
using TServeEvents = std::function<void()>;

// Appends the path of every file below `Folder` to `list`, joined as Folder + "/" + name: the
// files of the sub-folders first (depth first), then the folder's own files, each folder's entries
// sorted by name in byte order. Sub-folders whose names start with "." are not entered; such files
// are listed. Links to folders are followed, and a folder reached by several paths is listed under
// each; a link to a folder that is being scanned (a loop) ends there. A folder that cannot be
// listed adds its own path, so that the run reports why. Neither depth nor path length is limited.
// The caller holds the list's lock.
void AddFolderFiles(const QString& Folder, QStringList& list, const TServeEvents& serve);

// True when `path` names a folder, following links.
bool DirectoryExists(const QString& path);
// True when `path` names something that exists and is not a folder, following links.
bool FileExists(const QString& path);

// Each argument in order, under the lock: folders through AddFolderFiles, anything else as given.
void AddCommandLinePaths(TWorkList& work, const QStringList& arguments, const TServeEvents& serve);

} // namespace tavrin
