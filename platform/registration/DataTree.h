#pragma once
// The folders and files below the machine-wide data folder, reached from a descriptor of that
// folder one component at a time, never by a path the kernel resolves: a component that is a link,
// or a folder or file that belongs to anyone but the expected owner, is refused, so whoever may
// change the data folder (Debian's /usr/local/share is group-writable) cannot steer root's writes,
// reads or removals elsewhere, not even by swapping a link in while they run.
// Plain C++ and POSIX: the extension and its root helper use it.

#include <cstddef>
#include <functional>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace tavrin {

class TDataTree {
public:
    // `owner`: whom the data folder and everything below it must belong to; the effective user by
    // default (root in the registration helper).
    explicit TDataTree(uid_t owner = ::geteuid());
    ~TDataTree();
    TDataTree(const TDataTree&) = delete;
    TDataTree& operator=(const TDataTree&) = delete;

    // Pins the data folder by a descriptor. Its path is the caller's choice and may hold links
    // (the helper hands over "/proc/self/fd/N"); the folder itself must belong to the owner.
    bool Open(const std::string& path);

    // Every `rel` below names an entry under the data folder: components separated by "/", none
    // empty, "." or "..".

    // Whether a walk to the folder meets nothing refused; true also when it or one on the way is
    // missing.
    bool Check(const std::string& rel);
    // Creates the folder (0755) unless it exists; its parent must exist. `made` tells whether it
    // was created here.
    bool MakeFolder(const std::string& rel, bool& made);
    // The whole file, a regular one of at most `limit` bytes and with no other name (hard link).
    bool ReadFile(const std::string& rel, std::string& content, std::size_t limit);
    // Replaces the file whole or not at all (a hidden temporary file beside it, renamed over it).
    bool ReplaceFile(const std::string& rel, const std::string& content, mode_t mode);
    // Removes the file (a link there is removed, not followed); one already missing counts as removed.
    bool RemoveFile(const std::string& rel);
    // Removes the file only when it is what a registration writes: a regular file of the owner's
    // with no other name, of at most `limit` bytes, whose content `ours` accepts. One already
    // missing counts as removed; anything else (a link, a FIFO, a hard link, a file of another
    // owner or content) is left in place and refused.
    bool RemoveOwnFile(const std::string& rel, std::size_t limit,
                       const std::function<bool(const std::string& content)>& ours);
    // Removes the folder when it is empty.
    bool RemoveFolder(const std::string& rel);

    // After a call that failed (a call that succeeds clears them): its errno value (ELOOP for a link refused,
    // EPERM for an entry of another owner) and a line saying which entry and why.
    int Error() const { return Error_; }
    const std::string& Failure() const { return Failure_; }

private:
    int Walk(const std::string& folder);
    int WalkToParent(const std::string& rel, std::string& name);
    bool Owned(int fd, const std::string& rel);
    void Clear();
    bool Fail(int error, const std::string& rel, const std::string& why = {});
    uid_t Owner_;
    int Root_ = -1;
    int Error_ = 0;
    std::string Failure_;
};

} // namespace tavrin
