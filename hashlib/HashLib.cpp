#include "HashLib.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace tavrin {

namespace {

// libcrypto initialises itself on first use, in whichever thread that is, and the state it leaves
// in that thread is never freed; a pool thread would carry it to the end. Initialise it up front,
// on the main thread, before any run starts.
[[maybe_unused]] const bool LibCryptoReady = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;

const char* DigestName(ALG_ID algId) {
    switch (algId) {
    case CALG_MD5:
        return "MD5";
    case CALG_SHA1:
        return "SHA1";
    case CALG_SHA_256:
        return "SHA256";
    case CALG_SHA_512:
        return "SHA512";
    default:
        return nullptr;
    }
}

EVP_MD* Method(const THashContext& c) {
    return reinterpret_cast<EVP_MD*>(c.hProv);
}
EVP_MD_CTX* Digest(const THashContext& c) {
    return reinterpret_cast<EVP_MD_CTX*>(c.hHash);
}

} // namespace

void HashRelease(THashContext& context) {
    if (context.hHash)
        EVP_MD_CTX_free(Digest(context));
    if (context.hProv)
        EVP_MD_free(Method(context));
    context.hHash = 0;
    context.hProv = 0;
}

bool HashInit(THashContext& context, ALG_ID algId) {
    if (algId == CALG_CRC32) {
        HashRelease(context);
        context.HashType = algId;
        context.HashValue = 0;
        return false;
    }
    const char* name = DigestName(algId);
    // A context kept by HashFinalHexKeep for the same algorithm starts over without fetching the
    // method or allocating again; anything else is released first.
    if (!name || context.HashType != algId || !context.hProv || !context.hHash)
        HashRelease(context);
    context.HashType = algId;
    if (!name)
        return false;
    if (!context.hProv) {
        EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
        if (!md)
            return false;
        context.hProv = reinterpret_cast<std::uintptr_t>(md);
    }
    if (!context.hHash) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        if (!ctx)
            return false;
        context.hHash = reinterpret_cast<std::uintptr_t>(ctx);
    }
    if (EVP_DigestInit_ex2(Digest(context), Method(context), nullptr) != 1) {
        // A context that failed to start must not pass for one that holds a computation.
        EVP_MD_CTX_free(Digest(context));
        context.hHash = 0;
        return false;
    }
    return true;
}

bool HashUpdate(THashContext& context, const void* data, std::uint32_t length) {
    if (context.HashType == CALG_CRC32) {
        context.HashValue = Crc32Update(context.HashValue, data, length);
        return false;
    }
    if (!DigestName(context.HashType) || !context.hHash || (!data && length > 0))
        return false;
    return EVP_DigestUpdate(Digest(context), data, length) == 1;
}

QString HashFinalHexKeep(THashContext& context, bool upperCase) {
    // Digits of the asked case straight away, rather than upper case lowered afterwards.
    const char* Digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    QString text;
    if (context.HashType == CALG_CRC32) {
        text.resize(8);
        for (int i = 0; i < 8; ++i)
            text[i] = QLatin1Char(Digits[(context.HashValue >> (28 - 4 * i)) & 0xF]);
    } else if (DigestName(context.HashType)) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (context.hHash && EVP_DigestFinal_ex(Digest(context), digest, &length) == 1) {
            text.resize(static_cast<qsizetype>(length) * 2);
            QChar* out = text.data();
            for (unsigned int i = 0; i < length; ++i) {
                *out++ = QLatin1Char(Digits[digest[i] >> 4]);
                *out++ = QLatin1Char(Digits[digest[i] & 0xF]);
            }
        }
    }
    return text;
}

QString HashFinalHex(THashContext& context, bool upperCase) {
    QString text = HashFinalHexKeep(context, upperCase);
    HashRelease(context);
    return text;
}

} // namespace tavrin
