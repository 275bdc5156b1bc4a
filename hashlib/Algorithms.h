#pragma once
// The algorithms, in the report's order, and everything that names them: one table that the digest
// engine, the report, the checksum lines, the settings and the window all read. The first five are
// the window's own boxes; the others are chosen from its list of more algorithms.

#include <array>
#include <cstdint>
#include <string_view>

namespace tavrin {

using ALG_ID = std::uint32_t;

inline constexpr ALG_ID CALG_MD5 = 0x8003;
inline constexpr ALG_ID CALG_SHA1 = 0x8004;
inline constexpr ALG_ID CALG_SHA_256 = 0x800C;
inline constexpr ALG_ID CALG_SHA_512 = 0x800E;
// Our own values from here on: they never reach libcrypto as identifiers.
inline constexpr ALG_ID CALG_CRC32 = 0x9001;
inline constexpr ALG_ID CALG_SHA_224 = 0x9002;
inline constexpr ALG_ID CALG_SHA_384 = 0x9003;
inline constexpr ALG_ID CALG_SHA3_224 = 0x9004;
inline constexpr ALG_ID CALG_SHA3_256 = 0x9005;
inline constexpr ALG_ID CALG_SHA3_384 = 0x9006;
inline constexpr ALG_ID CALG_SHA3_512 = 0x9007;
inline constexpr ALG_ID CALG_BLAKE2B = 0x9008;
inline constexpr ALG_ID CALG_BLAKE2S = 0x9009;
inline constexpr ALG_ID CALG_SM3 = 0x900A;
inline constexpr ALG_ID CALG_BLAKE3 = 0x900B;
inline constexpr ALG_ID CALG_XXH64 = 0x900C;
inline constexpr ALG_ID CALG_XXH3 = 0x900D;
inline constexpr ALG_ID CALG_XXH128 = 0x900E;
inline constexpr ALG_ID CALG_CRC32C = 0x900F;
inline constexpr ALG_ID CALG_CRC64 = 0x9010;

// Positions in the table, which is the report's order.
enum TAlgorithm : int {
    AlgMD5,
    AlgSHA1,
    AlgSHA256,
    AlgSHA512,
    AlgCRC32,
    AlgSHA224,
    AlgSHA384,
    AlgSHA3_224,
    AlgSHA3_256,
    AlgSHA3_384,
    AlgSHA3_512,
    AlgBLAKE2b,
    AlgBLAKE2s,
    AlgSM3,
    AlgBLAKE3,
    AlgXXH64,
    AlgXXH3,
    AlgXXH128,
    AlgCRC32C,
    AlgCRC64,
    AlgorithmCount
};

// The window's own five boxes; the rest are its more algorithms.
inline constexpr int SeedAlgorithmCount = AlgSHA224;

struct TAlgorithmInfo {
    ALG_ID Id;
    // The report's label, the tag of a BSD-tagged line and the settings key (the option box's
    // name without "CB_"): the three are the same text. In lower case it is the console's name of
    // the algorithm (-a) and its JSON key.
    std::string_view Label;
    int HexDigits;
    // The digest's name in libcrypto; empty for those computed by other libraries.
    std::string_view LibcryptoName;
    // Hashes faster than a file is copied from the page cache: a file whose digests are all such
    // is hashed by the thread that reads it, piece by piece while each piece is in the processor's
    // cache, rather than handed to other threads block by block.
    bool Fast = false;
};

inline constexpr std::array<TAlgorithmInfo, AlgorithmCount> Algorithms = {{
    {CALG_MD5, "MD5", 32, "MD5"},
    {CALG_SHA1, "SHA1", 40, "SHA1"},
    {CALG_SHA_256, "SHA256", 64, "SHA256"},
    {CALG_SHA_512, "SHA512", 128, "SHA512"},
    {CALG_CRC32, "CRC32", 8, {}, true},
    {CALG_SHA_224, "SHA224", 56, "SHA224"},
    {CALG_SHA_384, "SHA384", 96, "SHA384"},
    {CALG_SHA3_224, "SHA3-224", 56, "SHA3-224"},
    {CALG_SHA3_256, "SHA3-256", 64, "SHA3-256"},
    {CALG_SHA3_384, "SHA3-384", 96, "SHA3-384"},
    {CALG_SHA3_512, "SHA3-512", 128, "SHA3-512"},
    {CALG_BLAKE2B, "BLAKE2b", 128, "BLAKE2B-512"},
    {CALG_BLAKE2S, "BLAKE2s", 64, "BLAKE2S-256"},
    {CALG_SM3, "SM3", 64, "SM3"},
    {CALG_BLAKE3, "BLAKE3", 64, {}},
    {CALG_XXH64, "XXH64", 16, {}, true},
    {CALG_XXH3, "XXH3", 16, {}, true},
    {CALG_XXH128, "XXH128", 32, {}, true},
    {CALG_CRC32C, "CRC32C", 8, {}, true},
    {CALG_CRC64, "CRC64", 16, {}, true},
}};

// A mask (bit a for algorithm a) holds every algorithm.
static_assert(AlgorithmCount <= 32);

// The longest digest in bytes.
inline constexpr int MaxDigestBytes = 64;

// The table's entry for an identifier; null for one it does not hold.
constexpr const TAlgorithmInfo* AlgorithmById(ALG_ID id) {
    for (const TAlgorithmInfo& a : Algorithms)
        if (a.Id == id)
            return &a;
    return nullptr;
}

// The first algorithm in the table whose digest has `digits` hex digits, or -1: the one an untagged
// line of that length stands for unless its list or the user names another (MD5 for 32 digits,
// SHA-256 for 64, SHA-512 for 128, CRC-32 for 8, as the coreutils tools and SFV read them).
constexpr int AlgorithmOfHexLength(long long digits) {
    for (int a = 0; a < AlgorithmCount; ++a)
        if (Algorithms[a].HexDigits == digits)
            return a;
    return -1;
}

static_assert(AlgorithmById(CALG_SHA_512) == &Algorithms[AlgSHA512]);
static_assert(AlgorithmOfHexLength(8) == AlgCRC32);
static_assert(AlgorithmOfHexLength(64) == AlgSHA256);
static_assert(AlgorithmOfHexLength(128) == AlgSHA512);
static_assert(AlgorithmOfHexLength(32) == AlgMD5);

} // namespace tavrin
