#pragma once
// The page cache's hold on test files: taking a file out of it, and counting what it holds.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace tavrin::test {

// Writes back and drops the cached pages of [offset, offset + length) of `path` (length 0: to the
// end). File systems that keep files in memory (tmpfs) ignore it: see CachedPages.
inline bool Evict(const QString& path, qint64 offset = 0, qint64 length = 0) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 && ::posix_fadvise(fd, offset, length, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return ok;
}

// Which pages of `path` the page cache holds, one entry per page (4096 bytes); empty on failure.
inline std::vector<bool> CachedPages(const QString& path) {
    std::vector<bool> pages;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return pages;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size > 0) {
        void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            std::vector<unsigned char> v(static_cast<std::size_t>((size + page - 1) / page));
            if (::mincore(map, static_cast<std::size_t>(size), v.data()) == 0)
                for (std::size_t i = 0; i < v.size(); ++i)
                    for (long b = 0; b < page; b += 4096)
                        pages.push_back(v[i] & 1);
            ::munmap(map, static_cast<std::size_t>(size));
        }
    }
    ::close(fd);
    return pages;
}

// Pages of [from, to) (page numbers) that the cache holds.
inline int CachedCount(const std::vector<bool>& pages, std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from; i < to && i < pages.size(); ++i)
        n += pages[i];
    return n;
}

} // namespace tavrin::test
