#include "FileIo.h"

#include "LongPath.h"
#include "PathCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tavrin {

namespace {

// procfs, sysfs and their kin make up their files' contents at each read, with sizes that mean
// nothing (0, or 4096 whatever the length). Files on disk have blocks for their bytes, so only a
// file without (empty, sparse, or made up) needs the extra call.
bool IsPseudoFile(int fd, const struct stat& st) {
    if (st.st_size > 0 && st.st_blocks > 0)
        return false;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9fa0:     // procfs
    case 0x62656572: // sysfs
    case 0x64626720: // debugfs
    case 0x74726163: // tracefs
    case 0x27e0eb:   // cgroup
    case 0x63677270: // cgroup2
    case 0x73636673: // securityfs
    case 0x6e736673: // nsfs
    case 0xf97cff8c: // selinuxfs
    case 0x42494e4d: // binfmt_misc
    case 0x6165676c: // pstore
    case 0xcafe4a11: // bpf
    case 0x67596969: // rpc_pipefs
    case 0x65735546: // fuse control
        return true;
    default:
        return false;
    }
}

} // namespace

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
    OpenSize_ = Expected_;
    if (Expected_ >= 0 && IsPseudoFile(fd, st))
        Expected_ = -1;
    Position_ = 0;
    MTime_ = st.st_mtim.tv_sec;
    OpenMTimeNs_ = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

void TFile::Close() {
    if (Fd_ >= 0) {
        ::close(Fd_);
        Fd_ = -1;
        Expected_ = -1;
        OpenSize_ = -1;
    }
}

bool TFile::Size(std::int64_t& size, int& error) const {
    if (OpenSize_ >= 0) {
        size = OpenSize_;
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
    if (Expected_ >= 0) {
        // Bytes past the size at the open belong to a version of the file we did not open.
        const std::int64_t left = Position_ < Expected_ ? Expected_ - Position_ : 0;
        if (static_cast<std::uint64_t>(left) < length)
            length = static_cast<std::size_t>(left);
    }
    std::size_t done = 0;
    // A short read is not the end (signals, network and pseudo file systems, devices); only 0 is.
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
        Position_ += n;
    }
    return static_cast<std::int64_t>(done);
}

bool TFile::ChangedSinceOpen() const {
    if (Fd_ < 0 || Expected_ < 0)
        return false;
    struct stat st {};
    if (::fstat(Fd_, &st) != 0)
        return false;
    const std::int64_t mtimeNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Fewer bytes than the size promised, with neither changed, is a file that shrank and grew
    // back; more is impossible (reads stop at the size).
    return st.st_size != Expected_ || mtimeNs != OpenMTimeNs_ || Position_ != Expected_;
}

} // namespace tavrin
