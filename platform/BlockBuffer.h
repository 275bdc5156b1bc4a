#pragma once

#include <cstddef>

namespace tavrin {

// One page-aligned read buffer taken straight from the kernel and given back whole.
class TBlockBuffer {
public:
    // With `hugePages`, the buffer is laid out on 2 MiB boundaries and the system is asked to
    // back it with huge pages where it can: for buffers that are filled and read again and again
    // (a run's ring), not for ones a small file touches a page of.
    explicit TBlockBuffer(std::size_t size, bool hugePages = false);
    ~TBlockBuffer();
    TBlockBuffer(const TBlockBuffer&) = delete;
    TBlockBuffer& operator=(const TBlockBuffer&) = delete;

    // Null when the memory could not be had.
    unsigned char* Data() const { return Data_; }
    std::size_t Size() const { return Data_ ? Size_ : 0; }

private:
    unsigned char* Data_ = nullptr;
    std::size_t Size_ = 0;
};

} // namespace tavrin
