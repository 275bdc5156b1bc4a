#pragma once
// Folders on raw names (openat, readdir), so names that are not UTF-8 are seen too and a scan
// does not depend on how long the path from its start has grown.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// Identity of a real folder, to tell a folder that is one of its own ancestors.
struct TFolderId {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    friend auto operator<=>(const TFolderId&, const TFolderId&) = default;
};

// True when `path` names a folder, following links; `id` receives the folder's identity.
bool IsFolder(const QByteArray& path, TFolderId* id = nullptr);
// The size of the regular file `path` names, following links; 0 for anything else.
std::int64_t RegularFileSize(const QByteArray& path);

// What the folder listing already tells of an entry; links and file systems that give no type
// leave it open, and only those entries need a look with TFolder::HoldsFolder or KindOf.
enum class TEntryKind { NotFolder, Folder, Unknown, CharDevice };

// Entries of one folder, sorted by name in byte order.
class TFolderListing {
public:
    std::size_t Size() const { return Entries_.size(); }
    // NUL-terminated, valid as long as the listing.
    const char* Name(std::size_t i) const { return Names_.data() + Entries_[i].Offset; }
    TEntryKind Kind(std::size_t i) const { return Entries_[i].Kind; }

private:
    friend class TFolder;
    struct TEntry {
        std::size_t Offset;
        TEntryKind Kind;
    };
    std::string Names_; // every name followed by a NUL
    std::vector<TEntry> Entries_;
};

// Called for every entry the system delivers ("." and ".." included); true keeps it.
using TEntryFilter = std::function<bool(std::string_view name, TEntryKind kind)>;

// An open folder; closes itself. Links are followed wherever they lead. Error codes are errno values.
class TFolder {
public:
    TFolder() = default;
    ~TFolder() { Close(); }
    TFolder(TFolder&& other) noexcept;
    TFolder& operator=(TFolder&& other) noexcept;
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;

    // Opens the folder `path`, whatever its length; it must be readable.
    bool Open(const QByteArray& path, int& error);
    // Opens the folder `name` (one name, no slash) inside `parent`; ENOTDIR when it is no folder.
    bool OpenChild(const TFolder& parent, const char* name, int& error);
    void Close();
    bool IsOpen() const { return Fd_ >= 0; }
    TFolderId Id() const { return Id_; }

    // True when the folder lies on one of the kernel's views of itself (/proc, /sys, cgroups,
    // debugfs...): their entries are no files, and their links lead back into the whole tree
    // again and again.
    bool IsKernelView() const;

    // True when the entry `name` is a folder, following links.
    bool HoldsFolder(const char* name) const;
    // Folder, CharDevice or NotFolder (anything else, or nothing that can be looked at), following
    // links.
    TEntryKind KindOf(const char* name) const;
    // The size of the regular file `name`, following links; 0 for anything else.
    std::int64_t RegularSize(const char* name) const;

    // Reads every entry into `listing`, keeping those `keep` accepts, sorted by name. False with
    // `error` when the folder could not be read to its end; what was read is kept.
    bool List(TFolderListing& listing, const TEntryFilter& keep, int& error) const;

private:
    bool Adopt(int fd, int& error);

    int Fd_ = -1;
    TFolderId Id_;
};

} // namespace tavrin
