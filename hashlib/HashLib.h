#pragma once
// One digest computation fed in pieces: MD5, SHA-1, SHA-256 and SHA-512 through libcrypto,
// CRC-32 through Crc32.h.

#include "Crc32.h"

#include <QString>

#include <cstdint>

namespace tavrin {

using ALG_ID = std::uint32_t;

inline constexpr ALG_ID CALG_MD5 = 0x8003;
inline constexpr ALG_ID CALG_SHA1 = 0x8004;
inline constexpr ALG_ID CALG_SHA_256 = 0x800C;
inline constexpr ALG_ID CALG_SHA_512 = 0x800E;
inline constexpr ALG_ID CALG_CRC32 = 0x9001; // our own value; never reaches libcrypto

// A plain record, zero-filled when idle. hProv holds the fetched digest method (EVP_MD*) and
// hHash the digest context (EVP_MD_CTX*), both at pointer width; HashValue is the running CRC-32
// in finished form.
struct THashContext {
    std::uintptr_t hProv = 0;
    std::uintptr_t hHash = 0;
    ALG_ID HashType = 0;
    std::uint32_t HashValue = 0;
};

// Starts a computation. True when a libcrypto digest context was created; false for CALG_CRC32,
// for an unknown identifier and on failure (the digest then renders as the empty text).
bool HashInit(THashContext& context, ALG_ID algId);

// Feeds `length` bytes. True when libcrypto accepted them; false for CALG_CRC32 and unknown ids.
bool HashUpdate(THashContext& context, const void* data, std::uint32_t length);

// Finishes the computation, releases what HashInit acquired and returns the digest as hex text
// (empty when it could not be had).
QString HashFinalHex(THashContext& context, bool upperCase);

// The same, but the context keeps its method and digest object: the next HashInit for the same
// algorithm starts over in them without fetching or allocating. HashRelease frees them.
QString HashFinalHexKeep(THashContext& context, bool upperCase);

// Releases whatever a started context holds without rendering it (a cancelled file).
void HashRelease(THashContext& context);

} // namespace tavrin
