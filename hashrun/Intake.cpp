#include "hashrun/Intake.h"

#include "platform/DirEnum.h"
#include "platform/PathCodec.h"

#include <cerrno>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavrin {

namespace {

bool IsDotOrDotDot(std::string_view name) {
    return name == "." || name == "..";
}

// Walks a tree without recursion, so that no depth can exhaust the stack. Each folder on the chain
// from the start to the folder being scanned is a frame; a folder that is already on the chain
// is a loop and is not entered again, while a folder reached by several paths is listed under
// each. Frames far below the top give their handles back and are reopened from an ancestor by
// name (checked by identity) when the walk returns to them, so the descriptors stay few.
class TFolderScan {
public:
    TFolderScan(const TFileFound& found, const TServeEvents& serve, bool enterHidden, std::int64_t* bytes)
        : Found_(found), Serve_(serve), Bytes_(bytes), EnterHidden_(enterHidden) {}

    void Scan(const QByteArray& folder) {
        if (!IsFolder(folder))
            return;
        Path_ = folder;
        TFolder root;
        int error = 0;
        if (!root.Open(folder, error)) {
            Fail();
            return;
        }
        Enter(std::move(root), {});
        while (!Chain_.empty()) {
            if (Chain_.back().Next < Chain_.back().SubFolders.Size())
                EnterNextSubFolder();
            else
                ListFilesAndLeave();
        }
    }

private:
    struct TFrame {
        TFolder Folder; // closed while deep below the top; see Reopen
        TFolderId Id;
        std::string Name;          // as entered from the parent folder
        qsizetype PathLength;      // of this folder's path in Path_
        TFolderListing SubFolders; // the entries that may be folders, to enter in order
        std::size_t Next = 0;
    };

    // The top frames keep their handles, and below them every Stride_-th one, so that a return
    // reopens at most Stride_ names; the stride doubles when the marks grow too many.
    static constexpr std::size_t KeptAtTop = 32;
    static constexpr std::size_t MaxMarks = 64;

    void Serve() {
        if (Serve_)
            Serve_();
    }

    // A folder that cannot be listed is not passed over in silence: its path joins the list, and
    // the run reports why it cannot be opened.
    void Fail() { Found_(Path_); }

    void SetPath(qsizetype length, const char* name) {
        Path_.truncate(length);
        if (name) {
            Path_.append('/');
            Path_.append(name);
        }
    }

    // Path_ holds the folder's path.
    void Enter(TFolder folder, std::string name) {
        const TFolderId id = folder.Id();
        if (Ancestors_.contains(id))
            return; // a link back to a folder being scanned: a loop
        TFolderListing subFolders;
        int error = 0;
        const bool listed = folder.List(
            subFolders,
            [this](std::string_view entry, TEntryKind kind) {
                if (entry.starts_with('.') && (!EnterHidden_ || IsDotOrDotDot(entry))) // hidden, "." and ".."
                    return false;
                Serve();
                return kind == TEntryKind::Folder || kind == TEntryKind::Unknown;
            },
            error);
        if (!listed) {
            Fail();
            return;
        }
        Ancestors_.insert(id);
        Chain_.push_back({std::move(folder), id, std::move(name), Path_.size(), std::move(subFolders), 0});
        ReleaseHandles();
    }

    void EnterNextSubFolder() {
        const std::size_t top = Chain_.size() - 1;
        TFrame& frame = Chain_.back();
        const std::size_t i = frame.Next++;
        const char* name = frame.SubFolders.Name(i);
        if (!Reopen(top)) {
            SetPath(frame.PathLength, nullptr);
            Leave();
            return;
        }
        SetPath(frame.PathLength, name);
        if (frame.SubFolders.Kind(i) == TEntryKind::Unknown && !frame.Folder.HoldsFolder(name))
            return; // a link to a file, or to nothing: the second pass lists it
        TFolder child;
        int error = 0;
        if (!child.OpenChild(frame.Folder, name, error)) {
            if (error != ENOTDIR) // else it was replaced by a file since the listing
                Fail();
            return;
        }
        // Below the folder the walk starts from, /proc and its kind hold no files, and their links
        // (each process's working and root folders) would walk the whole tree again for each.
        if (child.IsKernelView())
            return;
        Enter(std::move(child), name);
    }

    void ListFilesAndLeave() {
        const std::size_t top = Chain_.size() - 1;
        TFrame& frame = Chain_.back();
        SetPath(frame.PathLength, nullptr);
        if (!Reopen(top)) {
            Leave();
            return;
        }
        TFolderListing files;
        int error = 0;
        const bool listed = frame.Folder.List(
            files,
            [this](std::string_view entry, TEntryKind kind) {
                Serve();
                // A device found in a folder is no file of it: /dev/zero would never end.
                return !IsDotOrDotDot(entry) && kind != TEntryKind::Folder && kind != TEntryKind::CharDevice;
            },
            error);
        for (std::size_t i = 0; i < files.Size(); ++i) {
            const char* name = files.Name(i);
            if (files.Kind(i) == TEntryKind::Unknown && frame.Folder.KindOf(name) != TEntryKind::NotFolder)
                continue;
            SetPath(frame.PathLength, name);
            Found_(Path_);
            // Beside the listing, by the name in its folder: no walk down the whole path again.
            if (Bytes_)
                *Bytes_ += frame.Folder.RegularSize(name);
        }
        SetPath(frame.PathLength, nullptr);
        if (!listed)
            Fail();
        Leave();
    }

    // Drops the top frame; when its folder could not be reopened, says so.
    void Leave() {
        TFrame& frame = Chain_.back();
        if (!frame.Folder.IsOpen())
            Fail();
        Ancestors_.erase(frame.Id);
        Chain_.pop_back();
    }

    bool Keeps(std::size_t i, std::size_t size) const {
        return i == 0 || i + KeptAtTop >= size || i % Stride_ == 0;
    }

    void ReleaseHandles() {
        const std::size_t size = Chain_.size();
        if (size <= KeptAtTop + 1)
            return;
        if (size / Stride_ > MaxMarks) {
            Stride_ *= 2;
            for (std::size_t i = 1; i + KeptAtTop < size; ++i)
                if (!Keeps(i, size))
                    Chain_[i].Folder.Close();
        } else if (const std::size_t below = size - KeptAtTop - 1; !Keeps(below, size)) {
            Chain_[below].Folder.Close();
        }
    }

    // Opens the frame's folder again from its nearest open ancestor, name by name. False when a
    // step fails or leads to another folder than the one entered (the tree changed meanwhile).
    bool Reopen(std::size_t index) {
        if (Chain_[index].Folder.IsOpen())
            return true;
        std::size_t open = index;
        while (!Chain_[open].Folder.IsOpen())
            --open; // the first frame is never closed
        for (std::size_t i = open + 1; i <= index; ++i) {
            TFolder folder;
            int error = 0;
            if (!folder.OpenChild(Chain_[i - 1].Folder, Chain_[i].Name.c_str(), error) ||
                folder.Id() != Chain_[i].Id)
                return false;
            Chain_[i].Folder = std::move(folder);
            if (i - 1 > open && !Keeps(i - 1, index + 1))
                Chain_[i - 1].Folder.Close();
        }
        return true;
    }

    const TFileFound& Found_;
    const TServeEvents& Serve_;
    std::int64_t* const Bytes_;
    QByteArray Path_; // of the folder or entry at hand
    std::vector<TFrame> Chain_;
    std::set<TFolderId> Ancestors_;
    std::size_t Stride_ = KeptAtTop;
    const bool EnterHidden_;
};

} // namespace

void AddFolderFiles(const QString& Folder, QStringList& list, const TServeEvents& serve, bool enterHidden,
                    std::int64_t* bytes) {
    const TFileFound found = [&list](const QByteArray& path) { list.append(PathFromBytes(path)); };
    TFolderScan(found, serve, enterHidden, bytes).Scan(PathToBytes(Folder));
}

void ScanFolderFiles(const QByteArray& folder, const TFileFound& found, const TServeEvents& serve,
                     bool enterHidden) {
    TFolderScan(found, serve, enterHidden, nullptr).Scan(folder);
}

bool DirectoryExists(const QString& path) {
    return IsFolder(PathToBytes(path));
}

namespace {

struct TScanCancelled {};

} // namespace

TIntakeScan::TIntakeScan(TWorkList& work, QStringList paths, std::function<void()> done,
                         std::function<void()> grown)
    : Work_(work), Thread_([this, paths = std::move(paths), done = std::move(done),
                            grown = std::move(grown)] { Run(paths, done, grown); }) {}

TIntakeScan::~TIntakeScan() {
    Cancel();
    if (Thread_.joinable())
        Thread_.join();
}

void TIntakeScan::Run(const QStringList& paths, const std::function<void()>& done,
                      const std::function<void()>& grown) {
    QStringList batch;
    // The sizes of the batch's files, for the run's progress in bytes: taken here, as the files
    // are listed, so that neither the window nor the run waits for them.
    std::int64_t bytes = 0;
    const auto handOver = [&] {
        if (batch.isEmpty())
            return;
        Work_.Append(batch, bytes);
        batch.clear();
        bytes = 0;
        if (grown)
            grown();
        if (BatchHook)
            BatchHook();
    };
    const TServeEvents serve = [&] {
        if (IsCancelled())
            throw TScanCancelled{};
        if (batch.size() >= BatchSize)
            handOver();
    };
    try {
        for (const QString& path : paths) {
            if (IsCancelled())
                break;
            ExpandPath(path, batch, serve, false, &bytes);
        }
        handOver();
    } catch (const TScanCancelled&) {
        handOver();
    } catch (...) {
        // Out of memory, say: what was found stays listed, and the intake still ends.
        try {
            handOver();
        } catch (...) {
        }
    }
    if (done)
        done();
}

void ExpandPath(const QString& path, QStringList& list, const TServeEvents& serve, bool enterHidden,
                std::int64_t* bytes) {
    if (DirectoryExists(path)) {
        AddFolderFiles(path, list, serve, enterHidden, bytes);
    } else {
        list.append(path);
        if (bytes)
            *bytes += RegularFileSize(PathToBytes(path));
    }
}

void AddPaths(TWorkList& work, const QStringList& arguments, const TServeEvents& serve, bool enterHidden) {
    // The work list keeps its paths compactly; they reach it in batches, not as one list of a
    // whole tree's QStrings beside it.
    QStringList batch;
    const auto handOver = [&] {
        std::lock_guard lock(work.FileListLock);
        work.FileList.append(batch);
        batch.clear();
    };
    const TServeEvents each = [&] {
        if (batch.size() >= TIntakeScan::BatchSize)
            handOver();
        if (serve)
            serve();
    };
    try {
        for (const QString& argument : arguments)
            ExpandPath(argument, batch, each, enterHidden);
    } catch (...) {
        handOver();
        throw;
    }
    handOver();
}

} // namespace tavrin
