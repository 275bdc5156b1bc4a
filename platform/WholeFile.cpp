/*
 * Makes the system calls behind reading a file whole and replacing one whole. For reading, Open
 * hands out a descriptor that the caller must pass to Close. Both replacing functions create a
 * temporary file, have FillTemporary set its mode, write it and flush it, and only then close and
 * rename it; a failure after creation unlinks it. They differ in how the temporary name is made
 * and in whether names are resolved by path or against an open folder.
 */
#include "platform/WholeFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace whole_file {

int Open(const char* path, bool followLink, std::size_t limit, std::size_t& size, int& error) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat st {};
    // Checked on the descriptor, not the path, so the file judged is the one that will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > limit) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return -1;
    }
    size = static_cast<std::size_t>(st.st_size);
    return fd;
}

long Read(int fd, char* into, std::size_t room, int& error) {
    for (;;) {
        const ssize_t n = ::read(fd, into, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        return static_cast<long>(n);
    }
}

void Close(int fd) {
    ::close(fd);
}

} // namespace whole_file

namespace {

// Gives the open temporary file its mode and content and flushes it; an errno value, 0 when done.
int FillTemporary(int fd, const char* data, std::size_t size, mode_t mode) {
    // The umask does not apply to fchmod, and the open descriptor stays writable even when `mode`
    // is read-only.
    if (::fchmod(fd, mode) != 0)
        return errno;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so EIO ends the loop instead of spinning.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    // Flushed before the caller renames, or a crash could leave the final name on incomplete
    // content.
    return ::fsync(fd) != 0 ? errno : 0;
}

} // namespace

bool ReplaceFileWhole(const std::string& path, std::string tempTemplate, const char* data, std::size_t size,
                      mode_t mode, int& error) {
    // mkostemp writes the chosen name into the template, hence the parameter taken by value.
    const int fd = ::mkostemp(tempTemplate.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    if (const int code = FillTemporary(fd, data, size, mode); code != 0) {
        error = code;
        ::close(fd);
        ::unlink(tempTemplate.c_str());
        return false;
    }
    if (::close(fd) != 0 || ::rename(tempTemplate.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(tempTemplate.c_str());
        return false;
    }
    return true;
}

bool ReplaceFileWholeAt(int folder, const std::string& name, const std::string& tempPrefix, const char* data,
                        std::size_t size, mode_t mode, int& error) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string temp;
    int fd = -1;
    // As mkstemp does, but in a folder given by its descriptor: new names until one is free.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            error = errno == 0 ? EIO : errno;
            return false;
        }
        temp = tempPrefix;
        // The terminating zero is left out, giving 62 characters: byte 65 picks index 3, 'D'.
        for (const unsigned char r : random)
            temp += kLetters[r % (sizeof kLetters - 1)];
        // O_EXCL fails with EEXIST on a taken name, even a dangling link; only that error is
        // retried.
        fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    if (fd < 0) {
        error = EEXIST;
        return false;
    }
    if (const int code = FillTemporary(fd, data, size, mode); code != 0) {
        error = code;
        ::close(fd);
        ::unlinkat(folder, temp.c_str(), 0);
        return false;
    }
    if (::close(fd) != 0 || ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        error = errno;
        ::unlinkat(folder, temp.c_str(), 0);
        return false;
    }
    return true;
}

} // namespace tavrin
