/*
 * Looks up and lists folders through descriptors, so that entries are reached by name from an open
 * folder and not by an ever longer path. Open and OpenChild both end in Adopt, which stores the
 * descriptor together with the folder's device and inode. List then reads the entries with the
 * types the file system reports, and the lookups by name settle those left Unknown. Failures of
 * opening and listing come back as errno values, while the lookups answer a failure like an entry
 * of another type.
 */
#include "platform/DirEnum.h"

#include "platform/LongPath.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace tavrin {

namespace {

// stat, also for a path longer than PATH_MAX.
bool StatFollowing(const QByteArray& path, struct stat& st) {
    if (::stat(path.constData(), &st) == 0)
        return true;
    if (errno != ENAMETOOLONG)
        return false;
    // O_PATH is enough for fstat and needs no read permission on the target itself.
    const int fd = OpenInPieces(path.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    return ok;
}

// O_NONBLOCK: something swapped in for the folder after its test must not hold the open.
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Lets the unique_ptr in List close the stream, and with it the copied descriptor, on every way
// out.
struct TDirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

bool IsFolder(const QByteArray& path, TFolderId* id) {
    struct stat st {};
    if (!StatFollowing(path, st) || !S_ISDIR(st.st_mode))
        return false;
    // The inode number is unique only within one device, so the identity takes both. On false, id
    // is left untouched.
    if (id)
        *id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

std::int64_t RegularFileSize(const QByteArray& path) {
    struct stat st {};
    if (!StatFollowing(path, st) || !S_ISREG(st.st_mode))
        return 0;
    return st.st_size;
}

// The source is left with -1, so that its destructor doesn't close the descriptor that moved here.
TFolder::TFolder(TFolder&& other) noexcept : Fd_(std::exchange(other.Fd_, -1)), Id_(other.Id_) {}

TFolder& TFolder::operator=(TFolder&& other) noexcept {
    if (this != &other) {
        Close();
        Fd_ = std::exchange(other.Fd_, -1);
        Id_ = other.Id_;
    }
    return *this;
}

// Takes over fd: it is either kept in Fd_ or closed here. A negative fd is the failed open of the
// caller's own argument, so errno must be read before any other call can change it. The object has
// to be closed already, as the old Fd_ would be overwritten.
bool TFolder::Adopt(int fd, int& error) {
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        return false;
    }
    Fd_ = fd;
    Id_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

// The old folder is closed first, so a failed open leaves the object closed and not on its former
// folder.
bool TFolder::Open(const QByteArray& path, int& error) {
    Close();
    return Adopt(OpenLong(path.constData(), FolderFlags), error);
}

// Close comes before parent.Fd_ is used, so parent must be another object than this one.
bool TFolder::OpenChild(const TFolder& parent, const char* name, int& error) {
    Close();
    return Adopt(::openat(parent.Fd_, name, FolderFlags), error);
}

// Can be called repeatedly. Id_ keeps its last value, so it tells nothing about whether a folder
// is open.
void TFolder::Close() {
    if (Fd_ >= 0) {
        ::close(Fd_);
        Fd_ = -1;
    }
}

// Goes by the file system's type and not by the path, so a view mounted elsewhere is recognised
// too. False when the type can't be had.
bool TFolder::IsKernelView() const {
    struct statfs fs {};
    if (::fstatfs(Fd_, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case SELINUX_MAGIC:
    case NSFS_MAGIC:
    case BINFMTFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

bool TFolder::HoldsFolder(const char* name) const {
    struct stat st {};
    // Flags of 0 make fstatat follow links, so a link to a folder counts and a dangling one
    // doesn't.
    return ::fstatat(Fd_, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

TEntryKind TFolder::KindOf(const char* name) const {
    struct stat st {};
    if (::fstatat(Fd_, name, &st, 0) != 0)
        return TEntryKind::NotFolder;
    return S_ISDIR(st.st_mode)   ? TEntryKind::Folder
           : S_ISCHR(st.st_mode) ? TEntryKind::CharDevice
                                 : TEntryKind::NotFolder;
}

std::int64_t TFolder::RegularSize(const char* name) const {
    struct stat st {};
    if (::fstatat(Fd_, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return st.st_size;
}

bool TFolder::List(TFolderListing& listing, const TEntryFilter& keep, int& error) const {
    listing = {};
    // A descriptor of its own for the listing; this one stays open for the lookups inside.
    const int fd = ::dup(Fd_);
    if (fd < 0) {
        error = errno;
        return false;
    }
    const std::unique_ptr<DIR, TDirCloser> dir(::fdopendir(fd));
    if (!dir) {
        // fdopendir takes the descriptor over only when it succeeds; here the copy still has to be
        // closed.
        error = errno;
        ::close(fd);
        return false;
    }
    // The copy shares the position with this descriptor: start from the first entry.
    ::rewinddir(dir.get());
    bool complete = true;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Clearing it before each call tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) {
                error = errno;
                complete = false;
            }
            break;
        }
        // Other types, such as regular files, sockets and block devices, stay NotFolder and need
        // no stat.
        TEntryKind kind = TEntryKind::NotFolder;
        if (entry->d_type == DT_DIR)
            kind = TEntryKind::Folder;
        else if (entry->d_type == DT_CHR)
            kind = TEntryKind::CharDevice;
        else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            kind = TEntryKind::Unknown;
        const std::string_view name(entry->d_name);
        if (!keep(name, kind))
            continue;
        // An offset and not a pointer, because Names_ may move its memory while it grows. The
        // offset is the size before the append: after "ab" and its NUL the next name starts at 3.
        listing.Entries_.push_back({listing.Names_.size(), kind});
        listing.Names_.append(name);
        listing.Names_.push_back('\0');
    }
    // Byte order, as "LC_ALL=C ls" shows them: the same tree gives the same order everywhere.
    const char* names = listing.Names_.data();
    // Only the entries are reordered; the names stay where they are, so the offsets remain right.
    std::sort(listing.Entries_.begin(), listing.Entries_.end(),
              [names](const TFolderListing::TEntry& a, const TFolderListing::TEntry& b) {
                  return std::string_view(names + a.Offset) < std::string_view(names + b.Offset);
              });
    return complete;
}

} // namespace tavrin
