#include "platform/BlockBuffer.h"

#include <cstdint>
#include <sys/mman.h>

namespace tavrin {

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

} // namespace

TBlockBuffer::TBlockBuffer(std::size_t size, bool hugePages) : Size_(size) {
    const std::size_t slack = hugePages ? HugePage : 0;
    void* p = ::mmap(nullptr, size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return;
    auto* base = static_cast<unsigned char*>(p);
    if (hugePages) {
        // Only whole, aligned 2 MiB pieces can be huge pages; the slack around them goes back.
        const auto address = reinterpret_cast<std::uintptr_t>(base);
        auto* aligned = base + ((HugePage - address % HugePage) % HugePage);
        if (aligned > base)
            ::munmap(base, static_cast<std::size_t>(aligned - base));
        const std::size_t after = static_cast<std::size_t>(base + size + slack - (aligned + size));
        if (after > 0)
            ::munmap(aligned + size, after);
        // A system without transparent huge pages gives ordinary ones: nothing else changes.
        ::madvise(aligned, size, MADV_HUGEPAGE);
        base = aligned;
    }
    Data_ = base;
}

TBlockBuffer::~TBlockBuffer() {
    if (Data_)
        ::munmap(Data_, Size_);
}

} // namespace tavrin
