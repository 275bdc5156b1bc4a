#pragma once
// Small files read whole and replaced whole. Plain C++ and POSIX: the extension library and its
// root helper use it too.

#include <cerrno>
#include <cstddef>
#include <limits>
#include <string>

#include <sys/types.h>

namespace tavrin {

namespace whole_file {
// Opens a regular file of at most `limit` bytes for reading, without blocking (a FIFO at the path
// cannot hang us): its descriptor and size, or -1 with `error` (EISDIR for a folder, EINVAL for
// anything else that is not a regular file or is too large).
int Open(const char* path, bool followLink, std::size_t limit, std::size_t& size, int& error);
// read(2) retried on EINTR: bytes read, 0 at the end, -1 with `error`.
long Read(int fd, char* into, std::size_t room, int& error);
void Close(int fd);
} // namespace whole_file

// Reads the rest of an open regular file, seen to be `size` bytes, into `data` (std::string or
// QByteArray), and closes it; no more than `limit` bytes (EINVAL past that). False with `error`
// and `data` empty when it cannot be read.
template <class TBuffer>
bool ReadOpenFile(int fd, std::size_t size, TBuffer& data, int& error,
                  std::size_t limit = std::numeric_limits<std::size_t>::max() / 2) {
    data.clear();
    // Straight into one buffer of the size seen, grown only if the file grew meanwhile: appending
    // piece by piece copied the whole text again and again (seconds for a 250 MB line).
    std::size_t have = 0;
    data.resize(static_cast<decltype(data.size())>(size + 1)); // one more byte, to see the end
    for (;;) {
        if (have == static_cast<std::size_t>(data.size())) {
            if (have > limit) {
                whole_file::Close(fd);
                data.clear();
                error = EINVAL;
                return false;
            }
            data.resize(data.size() * 2);
        }
        const long n =
            whole_file::Read(fd, data.data() + have, static_cast<std::size_t>(data.size()) - have, error);
        if (n < 0) {
            whole_file::Close(fd);
            data.clear();
            return false;
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    whole_file::Close(fd);
    data.resize(static_cast<decltype(data.size())>(have));
    return true;
}

// The whole content of a regular file no larger than `limit`, into `data` (std::string or
// QByteArray); `followLink` false refuses a link at the name (ELOOP). False with `error` and
// `data` empty when it cannot be read.
template <class TBuffer>
bool ReadWholeFile(const char* path, TBuffer& data, int& error,
                   std::size_t limit = std::numeric_limits<std::size_t>::max() / 2, bool followLink = true) {
    data.clear();
    std::size_t size = 0;
    const int fd = whole_file::Open(path, followLink, limit, size, error);
    return fd >= 0 && ReadOpenFile(fd, size, data, error, limit);
}

// Replaces the file at `path` with `size` bytes at `data`, whole or not at all: written to a
// temporary file made from `tempTemplate` (mkstemp's "...XXXXXX", in the same folder), given
// `mode`, flushed, then renamed over the old one, so a failure at any point leaves the old content
// whole and no temporary file behind. False with `error` (an errno value).
bool ReplaceFileWhole(const std::string& path, std::string tempTemplate, const char* data, std::size_t size,
                      mode_t mode, int& error);

// The same in the folder open at `folder`, by the file's `name` there, without following a link at
// it: the temporary file is `tempPrefix` and six random letters, made there and renamed over
// `name` there, so a link or folder swapped in on the way to the folder cannot move either.
bool ReplaceFileWholeAt(int folder, const std::string& name, const std::string& tempPrefix, const char* data,
                        std::size_t size, mode_t mode, int& error);

} // namespace tavrin
