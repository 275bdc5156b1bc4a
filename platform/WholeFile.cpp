#include "WholeFile.h"

#include <cerrno>

#include <fcntl.h>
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

bool ReplaceFileWhole(const std::string& path, std::string tempTemplate, const char* data, std::size_t size,
                      mode_t mode, int& error) {
    const int fd = ::mkostemp(tempTemplate.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    const auto fail = [&](int code) {
        error = code;
        ::close(fd);
        ::unlink(tempTemplate.c_str());
        return false;
    };
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : EIO);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0 || ::rename(tempTemplate.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(tempTemplate.c_str());
        return false;
    }
    return true;
}

} // namespace tavrin
