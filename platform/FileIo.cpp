#include "FileIo.h"

#include "PathCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

TFile& TFile::operator=(TFile&& other) noexcept {
    if (this != &other) {
        Close();
        Fd_ = other.Fd_;
        other.Fd_ = -1;
    }
    return *this;
}

bool TFile::Open(const QString& path, int& error) {
    Close();
    const QByteArray bytes = PathToBytes(path);
    // O_NONBLOCK so that opening a FIFO without a writer cannot hang; it means nothing for the
    // regular files and block devices that are read afterwards.
    const int fd = ::open(bytes.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Fd_ = fd;
    return true;
}

void TFile::Close() {
    if (Fd_ >= 0) {
        ::close(Fd_);
        Fd_ = -1;
    }
}

bool TFile::Size(std::int64_t& size, int& error) const {
    struct stat st {};
    if (::fstat(Fd_, &st) != 0) {
        error = errno;
        return false;
    }
    if (S_ISBLK(st.st_mode)) {
        std::uint64_t bytes = 0;
        if (::ioctl(Fd_, BLKGETSIZE64, &bytes) != 0) {
            error = errno;
            return false;
        }
        size = static_cast<std::int64_t>(bytes);
        return true;
    }
    size = st.st_size;
    return true;
}

std::int64_t TFile::Read(void* dest, std::size_t length, int& error) const {
    auto* p = static_cast<unsigned char*>(dest);
    std::size_t done = 0;
    // read() may stop short on a signal; keep going so that a short count means the end.
    while (done < length) {
        const ssize_t n = ::read(Fd_, p + done, length - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool FileModificationTime(int fd, std::time_t& seconds) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    seconds = st.st_mtim.tv_sec;
    return true;
}

} // namespace tavrin
