#include "hashlib/HashLib.h"

#include "hashlib/OtherCrcs.h"

#include <blake3.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
// The states' layouts, to keep them in our own allocation: libxxhash's package pins the exact
// version it was built with.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>
#if defined(__x86_64__) && __has_include(<xxh_x86dispatch.h>)
// XXH3's updates by the widest vectors the processor has (the plain ones are built for SSE2).
#include <xxh_x86dispatch.h>
#endif

#include <new>

namespace tavrin {

// The state of whichever own digest a context runs; one allocation, kept from file to file like
// libcrypto's context.
struct TOwnState {
    union {
        XXH64_state_t Xxh64;
        XXH3_state_t Xxh3; // XXH3 and XXH128 alike
        blake3_hasher Blake3;
    };
    TOwnState() {}
};

namespace {

// libcrypto initialises itself on first use, in whichever thread that is, and the state it leaves
// in that thread is never freed; a pool thread would carry it to the end. Initialise it up front,
// on the main thread, before any run starts.
[[maybe_unused]] const bool LibCryptoReady = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;

// libcrypto's name of the digest; null for those computed elsewhere and identifiers we do not know.
const char* DigestName(ALG_ID algId) {
    const TAlgorithmInfo* info = AlgorithmById(algId);
    // The table's names are literals, so their data ends in a NUL.
    return info && !info->LibcryptoName.empty() ? info->LibcryptoName.data() : nullptr;
}

bool IsCrc(ALG_ID algId) {
    return algId == CALG_CRC32 || algId == CALG_CRC32C || algId == CALG_CRC64;
}

bool IsOwnState(ALG_ID algId) {
    return algId == CALG_XXH64 || algId == CALG_XXH3 || algId == CALG_XXH128 || algId == CALG_BLAKE3;
}

// The value's bytes, most significant first.
void PutBigEndian(TDigestValue& value, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        value.Bytes[static_cast<std::size_t>(value.Length + i)] =
            static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
    value.Length = static_cast<std::uint8_t>(value.Length + bytes);
}

} // namespace

void TDigestMethodFree::operator()(EVP_MD* method) const noexcept {
    EVP_MD_free(method);
}

void TDigestContextFree::operator()(EVP_MD_CTX* context) const noexcept {
    EVP_MD_CTX_free(context);
}

void TOwnStateFree::operator()(TOwnState* state) const noexcept {
    // XXH3's state asks for 64-byte alignment.
    state->~TOwnState();
    ::operator delete (state, std::align_val_t{alignof(TOwnState)});
}

void HashRelease(THashContext& context) {
    context.Digest.reset();
    context.Method.reset();
    context.Own.reset();
}

bool HashInit(THashContext& context, ALG_ID algId) {
    if (IsCrc(algId)) {
        HashRelease(context);
        context.HashType = algId;
        context.HashValue = algId == CALG_CRC32C ? Crc32cStart : 0;
        return false;
    }
    if (IsOwnState(algId)) {
        if (context.Method || context.Digest)
            HashRelease(context);
        context.HashType = algId;
        if (!context.Own) {
            void* memory =
                ::operator new (sizeof(TOwnState), std::align_val_t{alignof(TOwnState)}, std::nothrow);
            if (!memory)
                return false;
            context.Own.reset(new (memory) TOwnState);
        }
        TOwnState& own = *context.Own;
        switch (algId) {
        case CALG_XXH64:
            return XXH64_reset(&own.Xxh64, 0) == XXH_OK;
        case CALG_XXH3:
            return XXH3_64bits_reset(&own.Xxh3) == XXH_OK;
        case CALG_XXH128:
            return XXH3_128bits_reset(&own.Xxh3) == XXH_OK;
        default:
            blake3_hasher_init(&own.Blake3);
            return true;
        }
    }
    const char* name = DigestName(algId);
    // A context kept by HashFinalKeep for the same algorithm starts over without fetching the
    // method or allocating again; anything else is released first.
    if (!name || context.HashType != algId || !context.Method || !context.Digest)
        HashRelease(context);
    context.HashType = algId;
    if (!name)
        return false;
    if (!context.Method) {
        context.Method.reset(EVP_MD_fetch(nullptr, name, nullptr));
        if (!context.Method)
            return false;
    }
    if (!context.Digest) {
        context.Digest.reset(EVP_MD_CTX_new());
        if (!context.Digest)
            return false;
    }
    if (EVP_DigestInit_ex2(context.Digest.get(), context.Method.get(), nullptr) != 1) {
        // A context that failed to start must not pass for one that holds a computation.
        context.Digest.reset();
        return false;
    }
    return true;
}

bool HashUpdate(THashContext& context, const void* data, std::uint32_t length) {
    switch (context.HashType) {
    case CALG_CRC32:
        context.HashValue = Crc32Update(static_cast<std::uint32_t>(context.HashValue), data, length);
        return false;
    case CALG_CRC32C:
        context.HashValue = Crc32cUpdate(static_cast<std::uint32_t>(context.HashValue), data, length);
        return false;
    case CALG_CRC64:
        context.HashValue = Crc64Update(context.HashValue, data, length);
        return false;
    default:
        break;
    }
    if (!data && length > 0)
        return false;
    if (IsOwnState(context.HashType)) {
        if (!context.Own)
            return false;
        TOwnState& own = *context.Own;
        switch (context.HashType) {
        case CALG_XXH64:
            return XXH64_update(&own.Xxh64, data, length) == XXH_OK;
        case CALG_XXH3:
            return XXH3_64bits_update(&own.Xxh3, data, length) == XXH_OK;
        case CALG_XXH128:
            return XXH3_128bits_update(&own.Xxh3, data, length) == XXH_OK;
        default:
            blake3_hasher_update(&own.Blake3, data, length);
            return true;
        }
    }
    if (!DigestName(context.HashType) || !context.Digest)
        return false;
    return EVP_DigestUpdate(context.Digest.get(), data, length) == 1;
}

TDigestValue HashFinalKeep(THashContext& context) {
    TDigestValue value;
    switch (context.HashType) {
    case CALG_CRC32:
        PutBigEndian(value, context.HashValue, 4);
        return value;
    case CALG_CRC32C:
        PutBigEndian(value, Crc32cFinish(static_cast<std::uint32_t>(context.HashValue)), 4);
        return value;
    case CALG_CRC64:
        PutBigEndian(value, context.HashValue, 8);
        return value;
    default:
        break;
    }
    if (IsOwnState(context.HashType)) {
        if (!context.Own)
            return value;
        TOwnState& own = *context.Own;
        switch (context.HashType) {
        case CALG_XXH64:
            PutBigEndian(value, XXH64_digest(&own.Xxh64), 8);
            break;
        case CALG_XXH3:
            PutBigEndian(value, XXH3_64bits_digest(&own.Xxh3), 8);
            break;
        case CALG_XXH128: {
            const XXH128_hash_t h = XXH3_128bits_digest(&own.Xxh3);
            PutBigEndian(value, h.high64, 8);
            PutBigEndian(value, h.low64, 8);
            break;
        }
        default:
            blake3_hasher_finalize(&own.Blake3, value.Bytes.data(), BLAKE3_OUT_LEN);
            value.Length = BLAKE3_OUT_LEN;
            break;
        }
        return value;
    }
    if (DigestName(context.HashType)) {
        static_assert(EVP_MAX_MD_SIZE == MaxDigestBytes);
        unsigned int length = 0;
        if (context.Digest && EVP_DigestFinal_ex(context.Digest.get(), value.Bytes.data(), &length) == 1)
            value.Length = static_cast<std::uint8_t>(length);
    }
    return value;
}

QString TDigestValue::Hex(bool upperCase) const {
    // Digits of the asked case straight away, rather than upper case lowered afterwards.
    const char* Digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    QString text(Length * 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < Length; ++i) {
        *out++ = QLatin1Char(Digits[Bytes[i] >> 4]);
        *out++ = QLatin1Char(Digits[Bytes[i] & 0xF]);
    }
    return text;
}

QString HashFinalHex(THashContext& context, bool upperCase) {
    QString text = HashFinalKeep(context).Hex(upperCase);
    HashRelease(context);
    return text;
}

} // namespace tavrin
