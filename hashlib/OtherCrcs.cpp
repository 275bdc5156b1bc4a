/*
 * Advances a CRC-32C or CRC-64 over one buffer, through ISA-L or bit by bit; both builds take and
 * return the same form of value, so pieces chain alike.
 */
#include "hashlib/OtherCrcs.h"

#ifdef TAVRIN_CRC32_ISAL
#include <isa-l/crc.h>
#include <isa-l/crc64.h>
#endif

#include <algorithm>

namespace tavrin {

std::uint32_t Crc32cUpdate(std::uint32_t crc, const void* data, std::uint32_t length) {
    if (!data || length == 0)
        return crc;
    auto* bytes = static_cast<const unsigned char*>(data);
#ifdef TAVRIN_CRC32_ISAL
    // ISA-L counts in int; a piece of the run is far below that, but take no chance.
    while (length > 0) {
        const std::uint32_t n = std::min<std::uint32_t>(length, 1u << 30);
        crc = crc32_iscsi(const_cast<unsigned char*>(bytes), static_cast<int>(n), crc);
        bytes += n;
        length -= n;
    }
#else
    for (std::uint32_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        // The subtraction turns the low bit into a mask: 1 gives all ones and XORs the polynomial
        // in, 0 leaves only the shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
    }
#endif
    return crc;
}

std::uint64_t Crc64Update(std::uint64_t crc, const void* data, std::uint32_t length) {
    if (!data || length == 0)
        return crc;
    auto* bytes = static_cast<const unsigned char*>(data);
#ifdef TAVRIN_CRC32_ISAL
    return crc64_ecma_refl(crc, bytes, length);
#else
    // Undoes the previous call's final complement to get the register back; a start of 0 becomes
    // the all-ones preset.
    crc = ~crc;
    for (std::uint32_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xC96C5795D7870F42ull & (0ull - (crc & 1u)));
    }
    return ~crc;
#endif
}

} // namespace tavrin
