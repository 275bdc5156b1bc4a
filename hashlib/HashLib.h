#pragma once
// One digest computation fed in pieces: the SHA-2, SHA-3, BLAKE2, SM3 and MD5 families through
// libcrypto, CRC-32 through Crc32.h, CRC-32C and CRC-64 through ISA-L, the XXH family through
// libxxhash and BLAKE3 through its reference implementation.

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

// The running state of a digest computed outside libcrypto (XXH, BLAKE3); defined in HashLib.cpp.
struct TOwnState;

// Frees what libcrypto handed out; defined where libcrypto is included.
struct TDigestMethodFree {
    void operator()(evp_md_st* method) const noexcept;
};
struct TDigestContextFree {
    void operator()(evp_md_ctx_st* context) const noexcept;
};
struct TOwnStateFree {
    void operator()(TOwnState* state) const noexcept;
};

// One computation. Method is the digest fetched from libcrypto and Digest the context that runs
// it; both stay empty for the others. The CRCs keep their running value in HashValue, the XXH
// digests and BLAKE3 their state in Own. A context owns what it holds and frees it when it goes.
struct THashContext {
    std::unique_ptr<evp_md_st, TDigestMethodFree> Method;
    std::unique_ptr<evp_md_ctx_st, TDigestContextFree> Digest;
    std::unique_ptr<TOwnState, TOwnStateFree> Own;
    ALG_ID HashType = 0;
    std::uint64_t HashValue = 0;

    // Whether it holds anything allocated (after HashFinalKeep, or a start not rendered).
    bool HoldsDigest() const noexcept { return Method || Digest || Own; }
};

// Starts a computation. True when a context was allocated for it (libcrypto's, or the XXH or
// BLAKE3 state); false for the CRCs, which need none, for an unknown identifier and on failure
// (the digest then renders as the empty text).
bool HashInit(THashContext& context, ALG_ID algId);

// Feeds `length` bytes. True when an allocated context took them; false for the CRCs and for
// unknown identifiers.
bool HashUpdate(THashContext& context, const void* data, std::uint32_t length);

// A finished digest: its bytes in the standard's order (the CRCs and the XXH values most
// significant first, as their tools print them), none when it could not be had.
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
