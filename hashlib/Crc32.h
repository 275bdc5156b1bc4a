#pragma once
// CRC-32 of ISO-HDLC / IEEE 802.3 (as in PKZIP and gzip): reflected polynomial 0xEDB88320, register
// preset to all ones, final complement. Check value of "123456789": 0xCBF43926.

#include <array>
#include <cstdint>

namespace tavrin {

// Slicing-by-4 tables: entry i of table j is the register contribution of byte i followed by j
// zero bytes. Built at compile time: read-only, so any thread may read them at any time.
using TCrc32Tables = std::array<std::array<std::uint32_t, 256>, 4>;
extern const TCrc32Tables Crc32Tables;

// CRC-32 of everything fed so far, in finished form: start with 0 and chain the results, whatever
// the sizes and alignment of the pieces. A null `data` or a zero `length` returns `crc` unchanged.
// Uses the fastest code the build has (ISA-L's carry-less multiply where available).
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::uint32_t length);

// The same through the tables alone: the portable code, and the reference the fast one is held to.
std::uint32_t Crc32UpdatePortable(std::uint32_t crc, const void* data, std::uint32_t length);

// Which code Crc32Update runs: "ISA-L" or "slicing-by-4".
const char* Crc32Implementation();

} // namespace tavrin
