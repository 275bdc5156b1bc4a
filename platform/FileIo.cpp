#include "platform/FileIo.h"

#include "platform/LongPath.h"
#include "platform/PathCodec.h"
#include "platform/StandardStreams.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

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

// File systems on a local disk whose reads past the page cache see what a cached read would.
// Elsewhere (tmpfs keeps everything in memory, overlayfs caches in the file beneath, network and
// FUSE file systems have their own rules) every read goes through the cache.
bool ReadsPastCache(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xef53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683e: // btrfs
    case 0xf2f52010: // f2fs
        return true;
    default:
        return false;
    }
}

// True when the page cache holds fewer than half the pages of [offset, offset + length); false
// when it holds more, or when the system cannot tell.
bool MostlyUncached(int fd, std::int64_t offset, std::size_t length) {
    const std::uint64_t pages = (length + TFile::DirectAlign - 1) / TFile::DirectAlign;
    // cachestat (Linux 6.5) counts without mapping anything; older systems answer mincore.
    static std::atomic<bool> noCachestat{false};
    if (!noCachestat.load(std::memory_order_relaxed)) {
        struct {
            std::uint64_t Offset, Length;
        } range{static_cast<std::uint64_t>(offset), length};
        struct {
            std::uint64_t Cache, Dirty, Writeback, Evicted, RecentlyEvicted;
        } stat{};
#if defined(SYS_cachestat)
        const long nr = SYS_cachestat;
#elif !defined(__alpha__)
        const long nr = 451; // numbers from 424 on are shared by all architectures but alpha
#else
        const long nr = -1;
#endif
        if (nr >= 0 && ::syscall(nr, fd, &range, &stat, 0) == 0)
            return stat.Cache * 2 < pages;
        if (nr < 0 || errno == ENOSYS)
            noCachestat.store(true, std::memory_order_relaxed);
        else
            return false;
    }
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, offset);
    if (map == MAP_FAILED)
        return false;
    std::vector<unsigned char> resident(pages);
    const bool known = ::mincore(map, length, resident.data()) == 0;
    ::munmap(map, length);
    if (!known)
        return false;
    const auto cached =
        std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
    return static_cast<std::uint64_t>(cached) * 2 < pages;
}

std::int64_t Nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The status of a file just opened; false, with `error` set and `fd` closed, when it cannot be
// had or names a folder (read as a file, a folder fails only at its first read).
bool StatNotFolder(int fd, struct stat& st, int& error) {
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else
        return true;
    ::close(fd);
    return false;
}

} // namespace

bool TFile::Open(const QString& path, int& error) {
    Close();
    const QByteArray bytes = PathToBytes(path);
    // O_NONBLOCK so that opening a FIFO without a writer cannot hang; it means nothing for the
    // regular files and block devices that are read afterwards.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // A folder scan lists files of trees nested beyond PATH_MAX; they are read all the same.
    const int fd = OpenLong(bytes.constData(), flags);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (!StatNotFolder(fd, st, error))
        return false;
    if (S_ISCHR(st.st_mode)) {
        AdoptStream(fd, false, 0);
        return true;
    }
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        // A FIFO named in a list may have no writer ever; sockets cannot be opened at all.
        error = EOPNOTSUPP;
        ::close(fd);
        return false;
    }
    Fd_ = fd;
    Stream_ = false;
    TimeKnown_ = true;
    Expected_ = S_ISREG(st.st_mode) ? st.st_size : -1;
    OpenSize_ = Expected_;
    Pseudo_ = Expected_ >= 0 && IsPseudoFile(fd, st);
    if (Pseudo_)
        Expected_ = -1;
    Position_ = 0;
    DirectOn_ = false;
    DirectBytes_ = 0;
    DirectAllowed_ = false;
    // Hints and direct reads matter only past the kernel's own read-ahead; small files (most of
    // a tree) skip the calls. Where ReadBlock reads cold blocks past the cache, read-ahead would
    // only bring them into it (and the blocks after them would then be read through it): cached
    // blocks need none.
    if (!S_ISREG(st.st_mode) || st.st_size > 1024 * 1024) {
        DirectAllowed_ = Expected_ >= 0 && ReadsPastCache(fd);
        ::posix_fadvise(fd, 0, 0, DirectAllowed_ ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
    }
    MTime_ = st.st_mtim.tv_sec;
    OpenMTimeNs_ = Nanoseconds(st.st_mtim);
    OpenCTimeNs_ = Nanoseconds(st.st_ctim);
    return true;
}

bool TFile::OpenStandardInput(int& error) {
    Close();
    if (StandardInputWasClosed()) {
        error = EBADF;
        return false;
    }
    // Above 2, so that the copy can never be taken for a standard descriptor. The copy shares the
    // file's flags with descriptor 0: they are left as they are.
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (!StatNotFolder(fd, st, error))
        return false;
    AdoptStream(fd, S_ISREG(st.st_mode), st.st_mtim.tv_sec);
    return true;
}

void TFile::AdoptStream(int fd, bool regular, std::time_t mtime) {
    Fd_ = fd;
    Expected_ = -1;
    OpenSize_ = -1;
    Pseudo_ = false;
    Stream_ = true;
    TimeKnown_ = regular;
    MTime_ = mtime;
    Position_ = 0;
    DirectOn_ = false;
    DirectAllowed_ = false;
    DirectBytes_ = 0;
}

void TFile::Close() {
    if (Fd_ >= 0) {
        ::close(Fd_);
        Fd_ = -1;
        Expected_ = -1;
        OpenSize_ = -1;
        Pseudo_ = false;
        Stream_ = false;
    }
    Interrupt_ = nullptr;
}

bool TFile::Size(std::int64_t& size, int& error) const {
    if (Stream_) {
        size = 0;
        return true;
    }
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
    if (DirectOn_ && !SetDirect(false)) {
        error = errno;
        return -1;
    }
    auto* p = static_cast<unsigned char*>(dest);
    if (Stream_)
        return ReadStream(p, length, error);
    if (Expected_ >= 0) {
        // Bytes past the size at the open belong to a version of the file we did not open.
        const std::int64_t left = Position_ < Expected_ ? Expected_ - Position_ : 0;
        if (static_cast<std::uint64_t>(left) < length)
            length = static_cast<std::size_t>(left);
    }
    std::size_t done = 0;
    // A short read is not the end (signals, network and pseudo file systems, devices); only 0 is.
    while (done < length) {
        const std::size_t want = Pseudo_ ? std::min(length - done, PseudoPiece) : length - done;
        const ssize_t n = ::read(Fd_, p + done, want);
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

bool TFile::SetDirect(bool on) {
    if (DirectOn_ == on)
        return true;
    const int flags = ::fcntl(Fd_, F_GETFL);
    // O_NONBLOCK only guarded the open against FIFOs; a direct read should never meet it.
    const int next = on ? (flags | O_DIRECT) & ~O_NONBLOCK : flags & ~O_DIRECT;
    if (flags < 0 || ::fcntl(Fd_, F_SETFL, next) != 0)
        return false;
    DirectOn_ = on;
    return true;
}

std::int64_t TFile::ReadBlock(void* dest, std::size_t length, int& error) {
    return ReadBlock(dest, length, error, length, {});
}

std::int64_t TFile::ReadBlock(void* dest, std::size_t length, int& error, std::size_t pieceBytes,
                              const TPieceRead& piece) {
    auto* p = static_cast<unsigned char*>(dest);
    if (DirectAllowed_ && Position_ < Expected_ && Position_ % DirectAlign == 0 &&
        length % DirectAlign == 0 && reinterpret_cast<std::uintptr_t>(p) % DirectAlign == 0) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(length), Expected_ - Position_));
        if (MostlyUncached(Fd_, Position_, want)) {
            const std::int64_t n = ReadDirect(p, want, error);
            if (n > 0 && piece)
                piece(p, static_cast<std::size_t>(n));
            return n;
        }
    }
    if (!DirectAllowed_ && !Stream_) {
        // The disk works on the next block while this one is copied and hashed.
        ::posix_fadvise(Fd_, Position_ + static_cast<std::int64_t>(length), static_cast<std::int64_t>(length),
                        POSIX_FADV_WILLNEED);
    }
    if (!piece)
        return Read(dest, length, error);
    pieceBytes = std::max<std::size_t>(pieceBytes, 1);
    std::size_t done = 0;
    while (done < length) {
        const std::size_t want = std::min(pieceBytes, length - done);
        const std::int64_t n = Read(p, want, error);
        if (n < 0)
            return -1;
        if (n > 0)
            piece(p, static_cast<std::size_t>(n));
        done += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < want)
            break;
    }
    return static_cast<std::int64_t>(done);
}

// Reads `length` bytes (fewer at the end) past the page cache; where the system will not, through it.
std::int64_t TFile::ReadDirect(unsigned char* dest, std::size_t length, int& error) {
    if (!SetDirect(true)) {
        DirectAllowed_ = false;
        return Read(dest, length, error);
    }
    // The request goes on to the next whole page (the buffer holds whole pages); whatever it
    // brings past `length` (a file that grew) is not the version we opened and is not counted.
    const std::size_t ask = (length + DirectAlign - 1) / DirectAlign * DirectAlign;
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::read(Fd_, dest + done, ask - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EINVAL) {
                error = errno;
                return -1;
            }
            // Alignment the device will not take, or a file the system reads only through the cache.
            DirectAllowed_ = false;
            break;
        }
        if (n == 0)
            return static_cast<std::int64_t>(done);
        const std::size_t got = std::min(static_cast<std::size_t>(n), length - done);
        done += got;
        Position_ += static_cast<std::int64_t>(got);
        DirectBytes_ += static_cast<std::int64_t>(got);
        // A short read that ends off the page grid (the file shrank) cannot go on past the cache.
        if (static_cast<std::size_t>(n) % DirectAlign != 0)
            break;
    }
    if (done == length)
        return static_cast<std::int64_t>(done);
    const std::int64_t rest = Read(dest + done, length - done, error);
    return rest < 0 ? -1 : static_cast<std::int64_t>(done) + rest;
}

// Waits for bytes in pieces of StreamPollMs, so that a stream that never delivers (a terminal
// nobody types at) can still be given up.
std::int64_t TFile::ReadStream(unsigned char* dest, std::size_t length, int& error) {
    std::size_t done = 0;
    // A stream that trickles is asked too, every so many reads.
    for (unsigned reads = 1; done < length; ++reads) {
        pollfd ready{Fd_, POLLIN, 0};
        const int r = ::poll(&ready, 1, StreamPollMs);
        if (r < 0 && errno != EINTR) {
            error = errno;
            return -1;
        }
        if (r <= 0 || reads % 64 == 0) {
            if (Interrupt_ && Interrupt_()) {
                error = ECANCELED;
                return -1;
            }
            if (r <= 0)
                continue;
        }
        const ssize_t n = ::read(Fd_, dest + done, length - done);
        if (n < 0) {
            // A device opened without blocking may have nothing after all.
            if (errno == EINTR || errno == EAGAIN)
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
    // Fewer bytes than the size promised, with neither changed, is a file that shrank and grew
    // back; more is impossible (reads stop at the size).
    return st.st_size != Expected_ || Nanoseconds(st.st_mtim) != OpenMTimeNs_ ||
           Nanoseconds(st.st_ctim) != OpenCTimeNs_ || Position_ != Expected_;
}

} // namespace tavrin
