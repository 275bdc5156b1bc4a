/*
 * Opens a path of any length by walking it with openat, one folder descriptor at a time. OpenLong
 * tries the plain open first and falls back to OpenInPieces, which holds a single base descriptor
 * and closes it once the next one has been tried.
 */
#include "platform/LongPath.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tavrin {

namespace {

// A close may overwrite errno, which the caller still has to report. AT_FDCWD is no real
// descriptor.
void CloseKeepingErrno(int fd) {
    if (fd == AT_FDCWD)
        return;
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

} // namespace

int OpenInPieces(const char* path, int flags) {
    if (*path == '\0') {
        errno = ENOENT;
        return -1;
    }
    const char* rest = path;
    int base = AT_FDCWD;
    if (*rest == '/') {
        base = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (base < 0)
            return -1;
        while (*rest == '/')
            ++rest;
    }
    for (;;) {
        const std::size_t length = std::strlen(rest);
        if (length < PATH_MAX) {
            // Nothing is left of "/" or after a trailing slash, and openat refuses an empty name,
            // so "." opens the folder reached.
            const int fd = ::openat(base, *rest ? rest : ".", flags);
            CloseKeepingErrno(base);
            return fd;
        }
        // The longest run of whole names that still fits; the next piece starts after its slash.
        std::size_t cut = PATH_MAX - 1;
        while (cut > 0 && rest[cut] != '/')
            --cut;
        // Leading slashes were skipped, so finding none here means that the next name alone is too
        // long.
        if (cut == 0) {
            CloseKeepingErrno(base);
            errno = ENAMETOOLONG;
            return -1;
        }
        const std::string piece(rest, cut);
        const int next = ::openat(base, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        CloseKeepingErrno(base);
        if (next < 0)
            return -1;
        base = next;
        rest += cut;
        while (*rest == '/')
            ++rest;
    }
}

int OpenLong(const char* path, int flags) {
    const int fd = ::open(path, flags);
    if (fd < 0 && errno == ENAMETOOLONG)
        return OpenInPieces(path, flags);
    return fd;
}

} // namespace tavrin
