#pragma once
// Filling the work list: folder expansion, and the one rule every way in follows.

#include "hashrun/HashRun.h"

#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace tavrin {

// Called for every directory entry while a folder is scanned: the window's scan hands a batch
// over or stops there when cancelled, the console looks for Ctrl-C (once per 64 entries). It may
// throw to end the scan.
using TServeEvents = std::function<void()>;

// Appends the path of every file below `Folder` to `list`, joined as Folder + "/" + name: the
// files of the sub-folders first (depth first), then the folder's own files, each folder's entries
// sorted by name in byte order. Sub-folders whose names start with "." are not entered unless
// `enterHidden` (tavrin-cli --hidden); such files are listed. Links to folders are followed, and a folder
// reached by several paths is listed under each; a link to a folder that is being scanned (a loop) ends
// there. A folder that cannot be listed adds its own path, so that the run reports why. Neither depth nor
// path length is limited. Folders below `Folder` on the kernel's own file systems (/proc, /sys,
// cgroups...) are not entered. The caller holds the list's lock. With `bytes`, the size of each
// regular file listed is added to it as the file is listed (following links), looked up in its
// folder.
void AddFolderFiles(const QString& Folder, QStringList& list, const TServeEvents& serve,
                    bool enterHidden = false, std::int64_t* bytes = nullptr);

// The same walk, each path handed to `found` as its bytes as it is met, for callers that keep
// paths their own way.
using TFileFound = std::function<void(const QByteArray& path)>;
void ScanFolderFiles(const QByteArray& folder, const TFileFound& found, const TServeEvents& serve,
                     bool enterHidden = false);

// True when `path` names a folder, following links.
bool DirectoryExists(const QString& path);
// The one rule for a path from any way in: a folder through AddFolderFiles, anything else as given
// (a path that cannot be reached then fails to open in the run, and the report says why). With
// `bytes`, the sizes of the regular files added are added to it, as AddFolderFiles does.
void ExpandPath(const QString& path, QStringList& list, const TServeEvents& serve, bool enterHidden = false,
                std::int64_t* bytes = nullptr);
// Each path in order through ExpandPath (the console's way in); the entries reach the list in
// batches, each under its lock.
void AddPaths(TWorkList& work, const QStringList& paths, const TServeEvents& serve, bool enterHidden = false);

// One intake's paths expanded on a thread of its own through ExpandPath, so that the window
// keeps answering during the scan of a large tree. What it finds reaches the work list in batches,
// each under the lock for no longer than the append; a worker waiting for entries (Growing) wakes
// at each. `done` is called on the scan's thread once the last batch is in the list, or once a
// cancelled scan has stopped; `grown`, when given, after each batch. Both may be called from the
// scan's thread.
class TIntakeScan {
public:
    // Entries found before they are handed to the list: few enough that a run starts on a large
    // tree at once, many enough that the lock and the wake-ups cost nothing beside the listing.
    static constexpr qsizetype BatchSize = 1024;

    TIntakeScan(TWorkList& work, QStringList paths, std::function<void()> done,
                std::function<void()> grown = {});
    // Cancels the scan and waits for its thread, which stops within a directory entry.
    ~TIntakeScan();
    TIntakeScan(const TIntakeScan&) = delete;
    TIntakeScan& operator=(const TIntakeScan&) = delete;

    // Stops the scan at its next directory entry; what it found so far stays in the list.
    void Cancel() { Cancelled_.store(true, std::memory_order_relaxed); }
    bool IsCancelled() const { return Cancelled_.load(std::memory_order_relaxed); }

    // For tests: called on the scan's thread after each batch has reached the list, so that a test
    // can hold a scan at a known point.
    static inline std::function<void()> BatchHook;

private:
    void Run(const QStringList& paths, const std::function<void()>& done, const std::function<void()>& grown);

    TWorkList& Work_;
    std::atomic<bool> Cancelled_{false};
    std::thread Thread_;
};

} // namespace tavrin
