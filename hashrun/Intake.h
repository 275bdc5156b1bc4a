#pragma once
// Filling the work list: folder expansion, and the one rule every way in follows.

#include "hashrun/HashRun.h"

#include <QStringList>

#include <functional>

namespace tavrin {

// Called for every directory entry while a folder is scanned; the window serves its events there
// (at most once per few milliseconds), the console looks for Ctrl-C (once per 64 entries).
using TServeEvents = std::function<void()>;

// Appends the path of every file below `Folder` to `list`, joined as Folder + "/" + name: the
// files of the sub-folders first (depth first), then the folder's own files, each folder's entries
// sorted by name in byte order. Sub-folders whose names start with "." are not entered unless
// `enterHidden` (tavrin-cli --hidden); such files are listed. Links to folders are followed, and a folder
// reached by several paths is listed under each; a link to a folder that is being scanned (a loop) ends
// there. A folder that cannot be listed adds its own path, so that the run reports why. Neither depth nor
// path length is limited. The caller holds the list's lock.
void AddFolderFiles(const QString& Folder, QStringList& list, const TServeEvents& serve,
                    bool enterHidden = false);

// True when `path` names a folder, following links.
bool DirectoryExists(const QString& path);
// Each path in order, under the lock: folders through AddFolderFiles, anything else as given
// (a path that cannot be reached then fails to open in the run, and the report says why). Drops,
// the open dialog, messages and the command line all come in this way.
void AddPaths(TWorkList& work, const QStringList& paths, const TServeEvents& serve, bool enterHidden = false);

} // namespace tavrin
