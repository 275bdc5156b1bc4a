#include "BlockBuffer.h"

#include <sys/mman.h>

namespace tavrin {

TBlockBuffer::TBlockBuffer(std::size_t size) : Size_(size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED)
        Data_ = static_cast<unsigned char*>(p);
}

TBlockBuffer::~TBlockBuffer() {
    if (Data_)
        ::munmap(Data_, Size_);
}

} // namespace tavrin
