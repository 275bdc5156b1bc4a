#pragma once
// Whether a checksum list comes from who it says: an OpenPGP signature beside it (LIST.gpg,
// LIST.sign, LIST.sig, LIST.asc) or around it (clearsigned), checked by GnuPG's own programs, and
// a minisign signature (LIST.minisig) checked with libsodium against the keys the user names.
// One verdict per list. Runs other programs and waits for them: never on the window's thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace tavrin {

// What the user trusts besides the keys of their own GnuPG keyring. A key found beside a list
// proves nothing and is never taken.
struct TSignatureKeys {
    QStringList Keyrings; // OpenPGP keyring files (binary or armoured): every key in them is trusted
    QStringList Keys;     // minisign public keys: a key file, or the key itself (its base64 line)
    bool IsEmpty() const { return Keyrings.isEmpty() && Keys.isEmpty(); }
};

struct TSignatureVerdict {
    enum TKind : std::uint8_t {
        NoSignature, // none found beside the list nor around it
        Trusted,     // good, by a key the user trusts
        Untrusted,   // good, by a key of the user's keyring that the user does not trust
        UnknownKey,  // by a key in no keyring, or no minisign key the user named
        Bad,         // the list was changed after it was signed (or the signature is of something else)
        Expired,     // by a key that has expired, or a signature that has
        Revoked,     // by a revoked key
        Unchecked,   // the signature could not be checked: Reason says why
    };
    TKind Kind = NoSignature;
    QString SignatureFile; // where the signature is (the list itself when clearsigned)
    QString Signer;        // the key's user id, or minisign's trusted comment
    QString Fingerprint;   // the OpenPGP key's fingerprint (or key id), or the minisign key id
    QString Reason;        // why Unchecked, in plain words
};

// The largest list whose signature is checked (the list is held whole while it is), and the
// largest signature file read.
inline constexpr qint64 MaxSignedListBytes = qint64(64) << 20;
inline constexpr qint64 MaxSignatureBytes = qint64(1) << 20;
// How long one GnuPG program may take before it is stopped.
inline constexpr int SignatureTimeoutMs = 30000;

struct TSignedList {
    TSignatureVerdict Verdict;
    // Whether Text holds what is to be read as the list: the signed text of a clearsigned list,
    // otherwise the bytes whose signature was checked. False when the list is to be read from its
    // file (no signature was looked for, or it is not a regular file or too large to check).
    bool HasText = false;
    QByteArray Text;
};

// Looks for the signatures of the checksum file `list` and checks them. `cancelled` is asked now
// and then while a GnuPG program runs; when it says yes, or when the program has run for
// `timeoutMs`, it is stopped and the signature is not checkable.
TSignedList CheckListSignature(const QString& list, const TSignatureKeys& keys,
                               const std::function<bool()>& cancelled = {},
                               int timeoutMs = SignatureTimeoutMs);

// A checksum file's signature, one line in the user's language: who signed it and whether that
// is trusted, or why the list is not proven authentic.
QString SignatureVerdictText(const TSignatureVerdict& verdict);

// A keys file, one per line, "keyring FILE" or "key FILE|KEY"; lines starting with "#" and blank
// lines are passed over. The window takes it while its settings hold no keys.
QString SignatureKeysFile();
TSignatureKeys LoadSignatureKeys(const QString& file);

// The verdict on bytes held in memory with a minisign signature (the signature file's text).
TSignatureVerdict CheckMinisign(QByteArrayView data, QByteArrayView signature, const QStringList& keys);

} // namespace tavrin
