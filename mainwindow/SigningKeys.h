#pragma once
// The keys the window trusts for the signatures of checksum lists: where they are kept (the
// window's settings store) and the dialog that sets them.

#include "verify/Signature.h"

#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;

namespace tavrin {

// The settings keys: the OpenPGP keyring files, and the minisign keys (files or keys' text).
// In the INI store they are in "Setting", in the per-user store directly under the key.
inline constexpr QLatin1StringView KeyringsKey("SignatureKeyrings");
inline constexpr QLatin1StringView MinisignKeysKey("SignatureKeys");

// A list of paths or keys as one settings value, and back: each item's bytes percent-encoded
// (so any file name survives, line breaks and blanks too), ';' between items.
QString EncodeKeyList(const QStringList& items);
QStringList DecodeKeyList(const QString& value);

// The trusted keys from the store the window uses: the INI file at `iniPath` when it exists,
// else the per-user store. While neither holds the keys, the lines of the keys file
// (SignatureKeysFile) are taken, so that keys set up there are not lost.
TSignatureKeys LoadTrustedKeys(const QString& iniPath);
// Writes them into that store at once; false when it could not be written.
bool SaveTrustedKeys(const QString& iniPath, const TSignatureKeys& keys);

// Lists the keyring files and minisign keys; adds, removes; OK keeps the list, Cancel drops it.
class TSigningKeysDialog : public QDialog {
    Q_OBJECT
public:
    TSigningKeysDialog(const TSignatureKeys& keys, QWidget* parent);

    TSignatureKeys Keys() const;

    // Ask for keyring files (false: cancelled) and for a minisign key, its text or its file's
    // path (false: cancelled). Unset, the standard dialogs are shown.
    std::function<bool(QStringList& files)> PickKeyrings;
    std::function<bool(QString& key)> AskKey;

private:
    enum TKind { Keyring = 1, Key = 2 };
    void Add(TKind kind, const QString& item);
    void AddKeyrings();
    void AddKey();
    void RemoveSelected();

    QListWidget* List_;
    QPushButton* Remove_;
};

} // namespace tavrin
