#pragma once
// One digest computation fed in pieces: MD5, SHA-1, SHA-256 and SHA-512 through libcrypto,
// CRC-32 through Crc32.h.

#include "hashlib/Algorithms.h"
#include "hashlib/Crc32.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

// libcrypto's own types, named here so that users of this header need no OpenSSL headers.
struct evp_md_st;     // EVP_MD
struct evp_md_ctx_st; // EVP_MD_CTX

namespace tavrin {

// Frees what libcrypto handed out; defined where libcrypto is included.
struct TDigestMethodFree {
    void operator()(evp_md_st* method) const noexcept;
};
struct TDigestContextFree {
    void operator()(evp_md_ctx_st* context) const noexcept;
};

// One computation. Method is the digest fetched from libcrypto and Digest the context that runs
// it; both stay empty for CRC-32, whose running value in finished form is HashValue. A context
// owns what it holds and frees it when it goes.
struct THashContext {
    std::unique_ptr<evp_md_st, TDigestMethodFree> Method;
    std::unique_ptr<evp_md_ctx_st, TDigestContextFree> Digest;
    ALG_ID HashType = 0;
    std::uint32_t HashValue = 0;

    // Whether it holds anything of libcrypto's (after HashFinalKeep, or a start not rendered).
    bool HoldsDigest() const noexcept { return Method || Digest; }
};

// Starts a computation. True when a libcrypto digest context was created; false for CALG_CRC32,
// for an unknown identifier and on failure (the digest then renders as the empty text).
bool HashInit(THashContext& context, ALG_ID algId);

// Feeds `length` bytes. True when libcrypto accepted them; false for CALG_CRC32 and unknown ids.
bool HashUpdate(THashContext& context, const void* data, std::uint32_t length);

// A finished digest: its bytes in the standard's order (CRC-32 most significant first), none
// when it could not be had.
struct TDigestValue {
    std::array<std::uint8_t, MaxDigestBytes> Bytes{};
    std::uint8_t Length = 0;

    bool IsEmpty() const noexcept { return Length == 0; }
    // Two hex digits per byte, in the case asked for.
    QString Hex(bool upperCase) const;
    friend bool operator==(const TDigestValue& a, const TDigestValue& b) noexcept {
        return a.Length == b.Length &&
               std::equal(a.Bytes.begin(), a.Bytes.begin() + a.Length, b.Bytes.begin());
    }
};

// Finishes the computation and returns the digest; the context keeps its method and digest
// object, so the next HashInit for the same algorithm starts over in them without fetching or
// allocating. HashRelease frees them.
TDigestValue HashFinalKeep(THashContext& context);

// Finishes the computation, releases what HashInit acquired and returns the digest as hex text
// (empty when it could not be had).
QString HashFinalHex(THashContext& context, bool upperCase);

// Releases whatever a started context holds without rendering it (a cancelled file).
void HashRelease(THashContext& context);

} // namespace tavrin
