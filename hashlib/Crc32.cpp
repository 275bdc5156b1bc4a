#include "hashlib/Crc32.h"

#include <cstddef>

#if TAVRIN_CRC32_ISAL
#include <isa-l/crc.h>
#endif

namespace tavrin {

namespace {

constexpr TCrc32Tables MakeTables() {
    TCrc32Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = t[0][i];
        for (std::size_t j = 1; j < 4; ++j) {
            c = (c >> 8) ^ t[0][c & 0xFF];
            t[j][i] = c;
        }
    }
    return t;
}

#if TAVRIN_CRC32_ISAL
// ISA-L picks its code for the CPU on the first call and stores the choice in a global. Make that
// first call here, while the program loads, so that no two hashing threads ever write it at once.
[[maybe_unused]] const std::uint32_t IsalDispatched =
    crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>("1"), 1);
#endif

} // namespace

constexpr TCrc32Tables Crc32Tables = MakeTables();

std::uint32_t Crc32UpdatePortable(std::uint32_t crc, const void* data, std::uint32_t length) {
    std::uint32_t c = ~crc;
    if (data == nullptr || length == 0)
        return ~c;
    const auto* p = static_cast<const unsigned char*>(data);
    const auto& T0 = Crc32Tables[0];
    const auto& T1 = Crc32Tables[1];
    const auto& T2 = Crc32Tables[2];
    const auto& T3 = Crc32Tables[3];
    while (length > 0 && (reinterpret_cast<std::uintptr_t>(p) & 3) != 0) {
        c = T0[(c ^ *p++) & 0xFF] ^ (c >> 8);
        --length;
    }
    while (length >= 4) {
        // Assembled byte by byte: one aligned load on little-endian machines, correct on any.
        const std::uint32_t w = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                (static_cast<std::uint32_t>(p[2]) << 16) |
                                (static_cast<std::uint32_t>(p[3]) << 24);
        c ^= w;
        c = T3[c & 0xFF] ^ T2[(c >> 8) & 0xFF] ^ T1[(c >> 16) & 0xFF] ^ T0[c >> 24];
        p += 4;
        length -= 4;
    }
    while (length > 0) {
        c = T0[(c ^ *p++) & 0xFF] ^ (c >> 8);
        --length;
    }
    return ~c;
}

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::uint32_t length) {
    if (data == nullptr || length == 0)
        return crc;
#if TAVRIN_CRC32_ISAL
    // Takes and returns the finished form, like the tables' code.
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), length);
#else
    return Crc32UpdatePortable(crc, data, length);
#endif
}

const char* Crc32Implementation() {
#if TAVRIN_CRC32_ISAL
    return "ISA-L";
#else
    return "slicing-by-4";
#endif
}

} // namespace tavrin
