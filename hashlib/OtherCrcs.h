#pragma once
// CRC-32C (Castagnoli, as in iSCSI, ext4 and Btrfs: reflected polynomial 0x82F63B78, register preset
// to all ones, final complement; check value of "123456789": 0xE3069283) and CRC-64 as xz writes
// it (ECMA-182 polynomial reflected, 0xC96C5795D7870F42, preset to all ones, final complement;
// check value 0x995DC9BBDF1939FA). Through ISA-L where the build has it, else bit by bit.

#include <cstdint>

namespace tavrin {

// CRC-32C runs on the bare register: start with Crc32cStart, chain Crc32cUpdate, end with
// Crc32cFinish. A null `data` or a zero `length` returns `crc` unchanged.
inline constexpr std::uint32_t Crc32cStart = 0xFFFFFFFFu;
std::uint32_t Crc32cUpdate(std::uint32_t crc, const void* data, std::uint32_t length);
constexpr std::uint32_t Crc32cFinish(std::uint32_t crc) {
    return ~crc;
}

// CRC-64 of everything fed so far, in finished form: start with 0 and chain the results.
std::uint64_t Crc64Update(std::uint64_t crc, const void* data, std::uint32_t length);

} // namespace tavrin
