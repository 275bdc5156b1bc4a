/*
 * Turns the trusted keyrings and minisign keys into settings text and back, keeps them in a
 * settings store, and lets the user edit them in a dialog. LoadTrustedKeys yields two lists, the
 * dialog's constructor puts them into list rows through Add(), Keys() reads the rows back, and
 * SaveTrustedKeys stores the result. Loading and saving choose the store by the same test, whether
 * the INI file exists, so what was saved is found again. The list widget holds the dialog's only
 * copy of the data.
 */
#include "mainwindow/SigningKeys.h"

#include "mainwindow/FormOrvel.h"
#include "platform/PathCodec.h"
#include "platform/settings/SettingsStore.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <optional>

namespace tavrin {

namespace {

const QString SettingSection = QStringLiteral("Setting");

// Kept readable where that is safe: a path's slashes, a key's base64.
const QByteArray Readable = "/+=:@,~";

// A row's exact item and its kind travel in these roles; the row's visible text has a prefix and
// escaped line breaks, so it can't be read back as a path or key.
constexpr int ItemRole = Qt::UserRole;
constexpr int KindRole = Qt::UserRole + 1;

} // namespace

// ';' is not among the readable characters, so one inside a name becomes %3B and can't be taken
// for a separator: "/a;b.gpg" and "/c d.gpg" give "/a%3Bb.gpg;/c%20d.gpg".
QString EncodeKeyList(const QStringList& items) {
    QByteArray value;
    for (const QString& item : items) {
        if (item.isEmpty())
            continue;
        // Tests the text so far, not the position, so a skipped empty first item leaves no leading
        // ';'.
        if (!value.isEmpty())
            value += ';';
        value += PathToBytes(item).toPercentEncoding(Readable);
    }
    // Percent-encoding leaves plain ASCII, so Latin-1 loses nothing.
    return QString::fromLatin1(value);
}

// Splits before decoding, so an encoded %3B stays within its item. Trimming also comes first:
// blanks around a separator go, while a name's own blanks, still written %20, survive. Empty
// pieces are dropped, so an empty value gives an empty list.
QStringList DecodeKeyList(const QString& value) {
    QStringList items;
    for (const QByteArray& item : value.toUtf8().split(';')) {
        const QByteArray bytes = QByteArray::fromPercentEncoding(item.trimmed());
        if (!bytes.isEmpty())
            items.append(PathFromBytes(bytes));
    }
    return items;
}

TSignatureKeys LoadTrustedKeys(const QString& iniPath) {
    std::optional<QString> keyrings, keys;
    const TIniFile ini(iniPath);
    // An existing INI file rules out the per-user store even when it holds neither value; the keys
    // file is then next.
    if (ini.Exists()) {
        keyrings = ini.Lookup(SettingSection, KeyringsKey);
        keys = ini.Lookup(SettingSection, MinisignKeysKey);
    } else if (TUserStore store; store.OpenRead()) {
        keyrings = store.ReadString(KeyringsKey);
        keys = store.ReadString(MinisignKeysKey);
    }
    // Until the dialog has written them, the keys file stands: it is read, never changed, so
    // that the keys set up in it keep working and can be removed in the dialog.
    if (!keyrings && !keys)
        return LoadSignatureKeys(SignatureKeysFile());
    // One value present, even an empty one, is enough to set the keys file aside; the absent one
    // counts as an empty list.
    TSignatureKeys loaded;
    loaded.Keyrings = DecodeKeyList(keyrings.value_or(QString()));
    loaded.Keys = DecodeKeyList(keys.value_or(QString()));
    return loaded;
}

// Both values are written even when their lists are empty.
bool SaveTrustedKeys(const QString& iniPath, const TSignatureKeys& keys) {
    TIniFile ini(iniPath);
    if (ini.Exists())
        return ini.SetString(SettingSection, KeyringsKey, EncodeKeyList(keys.Keyrings)) &&
               ini.SetString(SettingSection, MinisignKeysKey, EncodeKeyList(keys.Keys)) && ini.Flush();
    TUserStore store;
    if (!store.OpenWrite())
        return false;
    store.WriteString(KeyringsKey, EncodeKeyList(keys.Keyrings));
    store.WriteString(MinisignKeysKey, EncodeKeyList(keys.Keys));
    return store.Close();
}

TSigningKeysDialog::TSigningKeysDialog(const TSignatureKeys& keys, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SigningKeysDialog"));
    setWindowTitle(tr("签名密钥"));
    auto* intro =
        new QLabel(tr("校验文件的签名用这些密钥检查。密钥环文件中的每个 OpenPGP 密钥都受信任；"
                      "此外总是使用自己的 GnuPG 密钥环中认证过的密钥。minisign 签名只用这里的公钥检查。"),
                   this);
    intro->setWordWrap(true);
    List_ = new QListWidget(this);
    List_->setObjectName(QStringLiteral("SigningKeysList"));
    List_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    intro->setBuddy(List_);

    auto* addKeyring = new QPushButton(tr("添加密钥环(&K)..."), this);
    addKeyring->setObjectName(QStringLiteral("AddKeyring"));
    auto* addKey = new QPushButton(tr("添加 minisign 公钥(&M)..."), this);
    addKey->setObjectName(QStringLiteral("AddKey"));
    Remove_ = new QPushButton(tr("删除(&D)"), this);
    Remove_->setObjectName(QStringLiteral("RemoveKey"));
    // Push buttons in a dialog are auto-default otherwise, and Enter could then open a picker
    // instead of pressing OK.
    for (QPushButton* b : {addKeyring, addKey, Remove_})
        b->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* side = new QVBoxLayout;
    side->addWidget(addKeyring);
    side->addWidget(addKey);
    side->addWidget(Remove_);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(List_, 1);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(middle, 1);
    layout->addWidget(buttons);

    setTabOrder(List_, addKeyring);
    setTabOrder(addKeyring, addKey);
    setTabOrder(addKey, Remove_);
    setTabOrder(Remove_, buttons);

    connect(addKeyring, &QPushButton::clicked, this, &TSigningKeysDialog::AddKeyrings);
    connect(addKey, &QPushButton::clicked, this, &TSigningKeysDialog::AddKey);
    connect(Remove_, &QPushButton::clicked, this, &TSigningKeysDialog::RemoveSelected);
    // Limited to the list's own focus, so Delete does nothing to the rows while a button is
    // focused.
    auto* del = new QShortcut(QKeySequence::Delete, List_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &TSigningKeysDialog::RemoveSelected);
    connect(List_, &QListWidget::itemSelectionChanged, this,
            [this] { Remove_->setEnabled(!List_->selectedItems().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (const QString& keyring : keys.Keyrings)
        Add(Keyring, keyring);
    for (const QString& key : keys.Keys)
        Add(Key, key);
    // With no keys to add, no selection signal has come, so the button's first state is set here.
    Remove_->setEnabled(!List_->selectedItems().isEmpty());
    List_->setFocus();
    resize(560, 320);
}

TSignatureKeys TSigningKeysDialog::Keys() const {
    TSignatureKeys keys;
    for (int i = 0; i < List_->count(); ++i) {
        const QListWidgetItem* item = List_->item(i);
        (item->data(KindRole).toInt() == Keyring ? keys.Keyrings : keys.Keys)
            .append(item->data(ItemRole).toString());
    }
    return keys;
}

// Adds a row unless the item is empty or already there with the same kind; the same text may stand
// once as a keyring and once as a key.
void TSigningKeysDialog::Add(TKind kind, const QString& item) {
    if (item.isEmpty())
        return;
    for (int i = 0; i < List_->count(); ++i) {
        const QListWidgetItem* there = List_->item(i);
        if (there->data(KindRole).toInt() == kind && there->data(ItemRole).toString() == item)
            return;
    }
    // A name with a line break in it still takes one line.
    QString shown = item;
    shown.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
    auto* entry = new QListWidgetItem(kind == Keyring ? tr("密钥环: %1").arg(shown)
                                                      : tr("minisign 公钥: %1").arg(shown));
    entry->setData(ItemRole, item);
    entry->setData(KindRole, kind);
    // Keyrings first, then keys, each in the order added.
    int at = List_->count();
    if (kind == Keyring) {
        // Stops at the first row that isn't a keyring: with two keyrings and one key listed, a new
        // keyring goes in at 2, a new key at 3.
        for (at = 0; at < List_->count() && List_->item(at)->data(KindRole).toInt() == Keyring; ++at) {
        }
    }
    // The list takes ownership of the entry here.
    List_->insertItem(at, entry);
    // This also selects the row, which enables the remove button through the selection signal.
    List_->setCurrentItem(entry);
}

void TSigningKeysDialog::AddKeyrings() {
    QStringList files;
    if (PickKeyrings) {
        if (!PickKeyrings(files))
            return;
    } else {
        QFileDialog dialog(this, tr("选择密钥环文件"), QStringLiteral("/usr/share/keyrings"));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters(
            {tr("OpenPGP 密钥环 (*.gpg *.kbx *.pgp *.asc *.key *.pub)"), tr("所有文件 (*)")});
        FitToScreen(&dialog, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        files = LocalPaths(dialog.selectedUrls());
    }
    for (const QString& file : files)
        Add(Keyring, file);
}

void TSigningKeysDialog::AddKey() {
    QString key;
    if (AskKey) {
        if (!AskKey(key))
            return;
    } else {
        bool ok = false;
        key = QInputDialog::getText(this, tr("添加 minisign 公钥"),
                                    tr("minisign 公钥 (以 RW 开头的一行)，或公钥文件的路径:"),
                                    QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return;
    }
    // Blank input trims to an empty string, which Add() ignores.
    Add(Key, key.trimmed());
}

void TSigningKeysDialog::RemoveSelected() {
    // Deleting an item takes it out of its list widget; selectedItems() returned a separate list,
    // so the loop isn't disturbed. With nothing selected, as the Delete key allows, nothing
    // happens.
    qDeleteAll(List_->selectedItems());
    Remove_->setEnabled(!List_->selectedItems().isEmpty());
}

} // namespace tavrin
