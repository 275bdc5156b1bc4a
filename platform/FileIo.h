#pragma once
// Opening and reading the files of a run. A run must never hang on what it is given: FIFOs,
// sockets and character devices are refused at the open, regular files and block devices are read.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace tavrin {

// An open file; closes itself. Error codes are errno values.
class TFile {
public:
    TFile() = default;
    ~TFile() { Close(); }
    TFile(TFile&& other) noexcept : Fd_(other.Fd_) { other.Fd_ = -1; }
    TFile& operator=(TFile&& other) noexcept;
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // Opens `path` (a list path, see PathCodec.h) for sequential reading. On failure returns false
    // and sets `error`; a folder gives EISDIR, a FIFO, socket or character device EOPNOTSUPP.
    bool Open(const QString& path, int& error);
    void Close();
    bool IsOpen() const { return Fd_ >= 0; }
    int Handle() const { return Fd_; }

    // Byte count of the file (block devices included); false with `error` when it cannot be read.
    bool Size(std::int64_t& size, int& error) const;

    // Reads up to `length` bytes from the current position, fewer only at the end of the file.
    // Returns the count, or -1 with `error` set when the read failed.
    std::int64_t Read(void* dest, std::size_t length, int& error) const;

private:
    int Fd_ = -1;
};

// Last-write time of an open file, in seconds since the epoch; false when it cannot be read.
bool FileModificationTime(int fd, std::time_t& seconds);

} // namespace tavrin
