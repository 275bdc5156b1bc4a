#include "hashlib/HashLib.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace tavrin {

namespace {

// libcrypto initialises itself on first use, in whichever thread that is, and the state it leaves
// in that thread is never freed; a pool thread would carry it to the end. Initialise it up front,
// on the main thread, before any run starts.
[[maybe_unused]] const bool LibCryptoReady = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;

// libcrypto's name of the digest; null for CRC-32 and identifiers we do not know.
const char* DigestName(ALG_ID algId) {
    const TAlgorithmInfo* info = AlgorithmById(algId);
    // The table's names are literals, so their data ends in a NUL.
    return info && !info->LibcryptoName.empty() ? info->LibcryptoName.data() : nullptr;
}

} // namespace

void TDigestMethodFree::operator()(EVP_MD* method) const noexcept {
    EVP_MD_free(method);
}

void TDigestContextFree::operator()(EVP_MD_CTX* context) const noexcept {
    EVP_MD_CTX_free(context);
}

void HashRelease(THashContext& context) {
    context.Digest.reset();
    context.Method.reset();
}

bool HashInit(THashContext& context, ALG_ID algId) {
    if (algId == CALG_CRC32) {
        HashRelease(context);
        context.HashType = algId;
        context.HashValue = 0;
        return false;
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
    if (context.HashType == CALG_CRC32) {
        context.HashValue = Crc32Update(context.HashValue, data, length);
        return false;
    }
    if (!DigestName(context.HashType) || !context.Digest || (!data && length > 0))
        return false;
    return EVP_DigestUpdate(context.Digest.get(), data, length) == 1;
}

TDigestValue HashFinalKeep(THashContext& context) {
    TDigestValue value;
    if (context.HashType == CALG_CRC32) {
        for (int i = 0; i < 4; ++i)
            value.Bytes[i] = static_cast<std::uint8_t>(context.HashValue >> (24 - 8 * i));
        value.Length = 4;
    } else if (DigestName(context.HashType)) {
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
