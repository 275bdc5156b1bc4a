#include "platform/registration/DataTree.h"

#include "platform/WholeFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace tavrin {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool PlainComponent(const std::string& part) {
    return !part.empty() && part != "." && part != "..";
}

} // namespace

TDataTree::TDataTree(uid_t owner) : Owner_(owner) {}

TDataTree::~TDataTree() {
    if (Root_ >= 0)
        ::close(Root_);
}

void TDataTree::Clear() {
    Error_ = 0;
    Failure_.clear();
}

bool TDataTree::Fail(int error, const std::string& rel, const std::string& why) {
    Error_ = error;
    Failure_ = (rel.empty() ? std::string("the data folder") : rel) + ": " +
               (why.empty() ? std::string(std::strerror(error)) : why);
    return false;
}

// Whether the entry open at `fd` belongs to the owner; fails with EPERM when not.
bool TDataTree::Owned(int fd, const std::string& rel) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Fail(errno, rel);
    if (st.st_uid != Owner_)
        return Fail(EPERM, rel,
                    "belongs to uid " + std::to_string(st.st_uid) + ", not " + std::to_string(Owner_) +
                        ": refused");
    return true;
}

bool TDataTree::Open(const std::string& path) {
    Clear();
    if (Root_ >= 0)
        ::close(Root_);
    Root_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Root_ < 0)
        return Fail(errno, {});
    if (!Owned(Root_, {})) {
        ::close(Root_);
        Root_ = -1;
        return false;
    }
    return true;
}

// A new descriptor of the folder, every component opened from the one before without following a
// link and checked by its descriptor; -1 when refused or missing.
int TDataTree::Walk(const std::string& folder) {
    if (Root_ < 0) {
        Fail(EBADF, {});
        return -1;
    }
    int fd = ::fcntl(Root_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        Fail(errno, {});
        return -1;
    }
    std::size_t begin = 0;
    while (begin < folder.size()) {
        std::size_t end = folder.find('/', begin);
        if (end == std::string::npos)
            end = folder.size();
        const std::string part(folder, begin, end - begin), reached(folder, 0, end);
        int next = -1;
        if (!PlainComponent(part))
            Fail(EINVAL, folder, "not a plain path");
        else if ((next = ::openat(fd, part.c_str(), kFolderFlags)) < 0) {
            const int error = errno;
            struct stat st {};
            // O_NOFOLLOW with O_DIRECTORY may say ENOTDIR for a link: name it for what it is.
            if (::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                Fail(ELOOP, reached, "a link: refused");
            else
                Fail(error, reached);
        }
        ::close(fd);
        if (next < 0)
            return -1;
        if (!Owned(next, reached)) {
            ::close(next);
            return -1;
        }
        fd = next;
        begin = end + 1;
    }
    return fd;
}

// The descriptor of the folder holding `rel`, with the last component in `name`.
int TDataTree::WalkToParent(const std::string& rel, std::string& name) {
    const std::size_t slash = rel.rfind('/');
    name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    if (!PlainComponent(name)) {
        Fail(EINVAL, rel, "not a plain path");
        return -1;
    }
    return Walk(slash == std::string::npos ? std::string() : rel.substr(0, slash));
}

bool TDataTree::Check(const std::string& rel) {
    Clear();
    const int fd = Walk(rel);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0 || Error_ == ENOENT;
}

bool TDataTree::MakeFolder(const std::string& rel, bool& made) {
    Clear();
    made = false;
    std::string name;
    const int parent = WalkToParent(rel, name);
    if (parent < 0)
        return false;
    made = ::mkdirat(parent, name.c_str(), 0755) == 0;
    const int error = errno;
    ::close(parent);
    if (!made && error != EEXIST)
        return Fail(error, rel);
    // What stands there now must be a folder of the owner's, whether made here or found.
    const int fd = Walk(rel);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool TDataTree::ReadFile(const std::string& rel, std::string& content, std::size_t limit) {
    Clear();
    content.clear();
    std::string name;
    const int parent = WalkToParent(rel, name);
    if (parent < 0)
        return false;
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    ::close(parent);
    if (fd < 0)
        return error == ELOOP ? Fail(ELOOP, rel, "a link: refused") : Fail(error, rel);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > limit) {
        ::close(fd);
        return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, rel);
    }
    // A file with another name elsewhere (a hard link) could be anyone's: what root reads here it
    // may write back, readable by all, when a registration is undone.
    const bool alone = st.st_nlink == 1 || Fail(EPERM, rel, "has other names: refused");
    if (!alone || !Owned(fd, rel)) {
        ::close(fd);
        return false;
    }
    int readError = 0;
    return ReadOpenFile(fd, static_cast<std::size_t>(st.st_size), content, readError, limit) ||
           Fail(readError, rel);
}

bool TDataTree::ReplaceFile(const std::string& rel, const std::string& content, mode_t mode) {
    Clear();
    std::string name;
    const int parent = WalkToParent(rel, name);
    if (parent < 0)
        return false;
    int error = 0;
    const bool done =
        ReplaceFileWholeAt(parent, name, ".orvel-", content.data(), content.size(), mode, error);
    ::close(parent);
    return done || Fail(error, rel);
}

bool TDataTree::RemoveFile(const std::string& rel) {
    Clear();
    std::string name;
    const int parent = WalkToParent(rel, name);
    if (parent < 0)
        return Error_ == ENOENT;
    const bool done = ::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
    const int error = errno;
    ::close(parent);
    return done || Fail(error, rel);
}

bool TDataTree::RemoveOwnFile(const std::string& rel, std::size_t limit,
                              const std::function<bool(const std::string&)>& ours) {
    Clear();
    std::string name;
    const int parent = WalkToParent(rel, name);
    if (parent < 0)
        return Error_ == ENOENT;
    // Not following a link, not waiting for a FIFO's writer.
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        ::close(parent);
        if (error == ENOENT)
            return true;
        return error == ELOOP ? Fail(ELOOP, rel, "a link: left in place") : Fail(error, rel);
    }
    struct stat st {};
    bool mine = ::fstat(fd, &st) == 0;
    if (!mine)
        Fail(errno, rel);
    else if (!S_ISREG(st.st_mode))
        mine = Fail(EPERM, rel, "not a regular file: left in place");
    else if (st.st_nlink != 1)
        mine = Fail(EPERM, rel, "has other names: left in place");
    else if (static_cast<std::size_t>(st.st_size) > limit)
        mine = Fail(EPERM, rel, "not what registering writes: left in place");
    else
        mine = Owned(fd, rel);
    std::string content;
    int readError = 0;
    if (mine) {
        // ReadOpenFile closes the descriptor.
        const int copy = ::dup(fd);
        mine = copy >= 0 &&
               (ReadOpenFile(copy, static_cast<std::size_t>(st.st_size), content, readError, limit) ||
                Fail(readError, rel));
        if (mine && !ours(content))
            mine = Fail(EPERM, rel, "not what registering writes: left in place");
    }
    // The very file that was judged, not one swapped in under its name meanwhile.
    struct stat now {};
    if (mine && (::fstatat(parent, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev ||
                 now.st_ino != st.st_ino))
        mine = Fail(EPERM, rel, "replaced while it was read: left in place");
    ::close(fd);
    bool done = false;
    if (mine) {
        done = ::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
        if (!done)
            Fail(errno, rel);
    }
    ::close(parent);
    return done;
}

bool TDataTree::RemoveFolder(const std::string& rel) {
    Clear();
    // Refused like any other walk, although rmdir would neither follow a link nor empty a folder.
    if (const int fd = Walk(rel); fd >= 0)
        ::close(fd);
    else
        return false;
    std::string name;
    const int parent = WalkToParent(rel, name);
    if (parent < 0)
        return false;
    const bool done = ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
    const int error = errno;
    ::close(parent);
    return done || Fail(error, rel);
}

} // namespace tavrin
