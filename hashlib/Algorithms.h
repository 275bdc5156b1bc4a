#pragma once
// The five algorithms, in the report's order, and everything that names them: one table that the
// digest engine, the report, the checksum lines, the settings and the window all read.

#include <array>
#include <cstdint>
#include <string_view>

namespace tavrin {

using ALG_ID = std::uint32_t;

inline constexpr ALG_ID CALG_MD5 = 0x8003;
inline constexpr ALG_ID CALG_SHA1 = 0x8004;
inline constexpr ALG_ID CALG_SHA_256 = 0x800C;
inline constexpr ALG_ID CALG_SHA_512 = 0x800E;
inline constexpr ALG_ID CALG_CRC32 = 0x9001; // our own value; never reaches libcrypto

// Positions in the table, which is the report's order.
enum TAlgorithm : int { AlgMD5, AlgSHA1, AlgSHA256, AlgSHA512, AlgCRC32, AlgorithmCount };

struct TAlgorithmInfo {
    ALG_ID Id;
    // The report's label, the tag of a BSD-tagged line and the settings key (the option box's
    // name without "CB_"): the three are the same text.
    std::string_view Label;
    int HexDigits;
    // The digest's name in libcrypto; empty for CRC-32, which is computed here.
    std::string_view LibcryptoName;
};

inline constexpr std::array<TAlgorithmInfo, AlgorithmCount> Algorithms = {{
    {CALG_MD5, "MD5", 32, "MD5"},
    {CALG_SHA1, "SHA1", 40, "SHA1"},
    {CALG_SHA_256, "SHA256", 64, "SHA256"},
    {CALG_SHA_512, "SHA512", 128, "SHA512"},
    {CALG_CRC32, "CRC32", 8, {}},
}};

// The longest digest in bytes.
inline constexpr int MaxDigestBytes = 64;

// The table's entry for an identifier; null for one it does not hold.
constexpr const TAlgorithmInfo* AlgorithmById(ALG_ID id) {
    for (const TAlgorithmInfo& a : Algorithms)
        if (a.Id == id)
            return &a;
    return nullptr;
}

// The algorithm whose digest has `digits` hex digits, or -1.
constexpr int AlgorithmOfHexLength(long long digits) {
    for (int a = 0; a < AlgorithmCount; ++a)
        if (Algorithms[a].HexDigits == digits)
            return a;
    return -1;
}

static_assert(AlgorithmById(CALG_SHA_512) == &Algorithms[AlgSHA512]);
static_assert(AlgorithmOfHexLength(8) == AlgCRC32);

} // namespace tavrin
