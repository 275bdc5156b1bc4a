#include "FileIo.h"

#include "LongPath.h"
#include "PathCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

bool TFile::Open(const QString& path, int& error) {
    Close();
    const QByteArray bytes = PathToBytes(path);
    // O_NONBLOCK so that opening a FIFO without a writer cannot hang; it means nothing for the
    // regular files and block devices that are read afterwards.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(bytes.constData(), flags);
    // A folder scan lists files of trees nested beyond PATH_MAX; they are read all the same.
    if (fd < 0 && errno == ENAMETOOLONG)
        fd = OpenInPieces(bytes.constData(), flags);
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
    if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        // A pipe, socket or terminal has no end we could wait for.
        error = EOPNOTSUPP;
        ::close(fd);
        return false;
    }
    // The hint matters only past the kernel's own read-ahead; small files skip the call.
    if (!S_ISREG(st.st_mode) || st.st_size > 1024 * 1024)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Fd_ = fd;
    Expected_ = S_ISREG(st.st_mode) ? st.st_size : -1;
    Position_ = 0;
    MTime_ = st.st_mtim.tv_sec;
    return true;
}

void TFile::Close() {
    if (Fd_ >= 0) {
        ::close(Fd_);
        Fd_ = -1;
        Expected_ = -1;
    }
}

bool TFile::Size(std::int64_t& size, int& error) const {
    if (Expected_ >= 0) {
        size = Expected_;
        return true;
    }
    std::uint64_t bytes = 0;
    if (::ioctl(Fd_, BLKGETSIZE64, &bytes) != 0) {
        error = errno;
        return false;
    }
    size = static_cast<std::int64_t>(bytes);
    return true;
}

std::int64_t TFile::Read(void* dest, std::size_t length, int& error) {
    auto* p = static_cast<unsigned char*>(dest);
    std::size_t done = 0;
    // A short read normally means the end. One that stops before the size seen at the open (a
    // signal, some network file systems) is continued, so that a short count means the end.
    while (done < length) {
        const ssize_t n = ::read(Fd_, p + done, length - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return -1;
        }
        done += static_cast<std::size_t>(n);
        Position_ += n;
        if (n == 0 || Position_ >= Expected_)
            break;
    }
    return static_cast<std::int64_t>(done);
}

} // namespace tavrin
