#pragma once
// Opening and reading the files of a run. A run must never hang on what it is given: FIFOs and
// sockets are refused at the open; regular files and block devices are read to their size;
// character devices and standard input are streams, read to their end and given up when asked.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <utility>

namespace tavrin {

// An open file; closes itself. Error codes are errno values.
class TFile {
public:
    TFile() = default;
    ~TFile() { Close(); }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    TFile(TFile&& other) noexcept { *this = std::move(other); }
    TFile& operator=(TFile&& other) noexcept {
        if (this != &other) {
            Close();
            Fd_ = std::exchange(other.Fd_, -1);
            Expected_ = other.Expected_;
            Position_ = other.Position_;
            MTime_ = other.MTime_;
            OpenSize_ = other.OpenSize_;
            OpenMTimeNs_ = other.OpenMTimeNs_;
            OpenCTimeNs_ = other.OpenCTimeNs_;
            Pseudo_ = other.Pseudo_;
            Stream_ = other.Stream_;
            TimeKnown_ = other.TimeKnown_;
            Interrupt_ = std::move(other.Interrupt_);
            DirectAllowed_ = other.DirectAllowed_;
            DirectOn_ = other.DirectOn_;
            DirectBytes_ = other.DirectBytes_;
        }
        return *this;
    }

    // Opens `path` (a list path, see PathCodec.h) for sequential reading. On failure returns false
    // and sets `error`; a folder gives EISDIR, a FIFO or socket EOPNOTSUPP. A character device is
    // opened as a stream.
    bool Open(const QString& path, int& error);
    // Opens standard input as a stream, from where it stands to its end, whatever it is: a copy of
    // descriptor 0, so that closing it leaves standard input to the program.
    bool OpenStandardInput(int& error);
    void Close();
    bool IsOpen() const { return Fd_ >= 0; }
    int Handle() const { return Fd_; }

    // Byte count of the file (block devices included), as it was at the open; false with `error`
    // when it cannot be read.
    bool Size(std::int64_t& size, int& error) const;

    // Last-write time in seconds since the epoch, as it was at the open.
    std::time_t ModificationTime() const { return MTime_; }
    // False for a stream that is no regular file: its node's time says nothing of its bytes.
    bool HasModificationTime() const { return TimeKnown_; }
    // Read to its end, its size only known then: Size gives 0.
    bool IsStream() const { return Stream_; }
    // While a stream has nothing to read, `interrupt` is asked every StreamPollMs whether to give
    // up; a read it stops fails with ECANCELED. Called on the reading thread.
    void SetInterrupt(std::function<bool()> interrupt) { Interrupt_ = std::move(interrupt); }
    static constexpr int StreamPollMs = 100;
    bool IsRegular() const { return OpenSize_ >= 0; }
    // A device or a pseudo file: read until the system says the end, whatever the size said.
    bool ReadsToEnd() const { return Expected_ < 0; }

    // Reads up to `length` bytes from the current position, fewer only at the end of the file:
    // short reads are continued until the system reports the end (0) or an error. A regular file
    // is read no further than the size it had at the open; whatever lies beyond means it changed
    // (ChangedSinceOpen). Files of pseudo file systems (procfs, sysfs), whose size means nothing,
    // are read to their end, in pieces of at most PseudoPiece bytes: some refuse a larger read
    // (/proc/sys allocates the whole request at once). Returns the count, or -1 with `error` set
    // when a read failed.
    std::int64_t Read(void* dest, std::size_t length, int& error);

    // Reads the next block of a large file, as Read does. A block the page cache holds (mostly) is
    // copied from it; one it does not hold is read from the disk straight into `dest`, past the
    // cache: bringing a cold file in page by page costs more CPU than hashing it on a machine
    // whose cores are busy hashing, and it would push out what the user has cached. Direct reads
    // are for regular files of more than 1 MiB on disk file systems, and need `dest` and `length`
    // aligned to DirectAlign (page-aligned buffers of whole pages). Where the file system does not
    // take them, the next block is hinted to the cache instead, so that the disk works ahead.
    std::int64_t ReadBlock(void* dest, std::size_t length, int& error);
    // As ReadBlock, for a caller that only needs each byte once, handing the bytes to `piece` as
    // they arrive: a block the cache holds is read in pieces of `pieceBytes`, each to the start of
    // `dest` and handed on while it is still in the processor's cache; a block read past the page
    // cache is handed on whole. Nothing is handed on after a failed read.
    using TPieceRead = std::function<void(const unsigned char* data, std::size_t length)>;
    std::int64_t ReadBlock(void* dest, std::size_t length, int& error, std::size_t pieceBytes,
                           const TPieceRead& piece);
    static constexpr std::size_t DirectAlign = 4096;
    static constexpr std::size_t PseudoPiece = 65536;
    // Bytes ReadBlock has read past the page cache since the open.
    std::int64_t DirectBytes() const { return DirectBytes_; }

    // True when the regular file's size, modification time or change time now differs from the
    // open: what was read may match neither version. The change time is compared because a
    // writer can put the modification time back (`touch -d`, `rsync --inplace -t`) but not it;
    // a change of metadata alone (chmod, a new link) moves it too, and costs only a re-read.
    // Never true for devices and pseudo file systems.
    bool ChangedSinceOpen() const;

private:
    int Fd_ = -1;
    std::int64_t Expected_ = -1; // size of a regular file at the open; -1 for devices and pseudo files
    std::int64_t Position_ = 0;
    std::time_t MTime_ = 0;
    std::int64_t OpenSize_ = -1; // size of a regular file at the open, pseudo files included
    std::int64_t OpenMTimeNs_ = 0;
    std::int64_t OpenCTimeNs_ = 0;
    bool Pseudo_ = false; // a regular file of a pseudo file system
    bool Stream_ = false; // a character device or standard input
    bool TimeKnown_ = false;
    std::function<bool()> Interrupt_;
    bool DirectAllowed_ = false; // a file on a disk file system that reads past the cache
    bool DirectOn_ = false;      // O_DIRECT is set on Fd_
    std::int64_t DirectBytes_ = 0;

    bool SetDirect(bool on);
    void AdoptStream(int fd, bool regular, std::time_t mtime);
    std::int64_t ReadStream(unsigned char* dest, std::size_t length, int& error);
    std::int64_t ReadDirect(unsigned char* dest, std::size_t length, int& error);
};

} // namespace tavrin
