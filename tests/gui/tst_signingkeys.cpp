// The keys the window trusts for signed checksum lists: set in the window menu's dialog, kept with
// the window's settings, used by the next check and the lookup beside a hashed file; GnuPG
// programs that never answer or say too much are stopped. Keys are made here, in GnuPG homes
// inside the test's folder.

#include "mainwindow/SigningKeys.h"
#include "tests/TestSupport.h"
#include "tests/gui/GuiSupport.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Content of every debian.iso made here. SignedList() also takes the digest from it, so that entry
// of the list always matches.
const QByteArray Download = "the download\n";

// A missing file reads as empty, which gnupgStopped() relies on while its scripts have not written
// their ids yet.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a program to its end with GNUPGHOME at `home`; its standard output.
QByteArray Run(const QString& program, const QStringList& args, const QString& home) {
    QProcess p;
    // A copy of the whole environment, so PATH and the rest stay as they are; the GNUPGHOME of the
    // test program itself is not touched.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GNUPGHOME"), home);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // Ends the whole test program after two minutes, since nothing later can work without the
    // keys. A non-zero exit code just gives a warning, and the caller judges by the output.
    if (!p.waitForFinished(120000))
        qFatal("%s did not end", qPrintable(program));
    if (p.exitCode() != 0)
        qWarning("%s %s: %s", qPrintable(program), qPrintable(args.join(u' ')),
                 p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

// --batch keeps gpg from asking questions, and --yes lets it overwrite an output file, which
// happens when SignedList() signs the same folder again for the next row.
QByteArray Gpg(const QString& home, const QStringList& args) {
    return Run(QStringLiteral("gpg"), QStringList{QStringLiteral("--batch"), QStringLiteral("--yes")} + args,
               home);
}

// GnuPG complains about a home that others can access, hence mode 0700.
QString MakeHome(const QString& path) {
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

// A new signing key in `home`, without a passphrase; its fingerprint.
QString NewKey(const QString& home, const QString& name) {
    // An ed25519 key for signing that does not expire (the final 0), with an empty passphrase so
    // that no prompt appears.
    Gpg(home, {QStringLiteral("--passphrase"), QString(), QStringLiteral("--quick-gen-key"),
               name + QStringLiteral(" <") + name.toLower() + QStringLiteral("@example.org>"),
               QStringLiteral("ed25519"), QStringLiteral("sign"), QStringLiteral("0")});
    // In the colon format the fingerprint is the tenth field of an "fpr" record, index 9 after the
    // split. The first such record belongs to the primary key.
    for (const QByteArray& line :
         Gpg(home, {QStringLiteral("--with-colons"), QStringLiteral("--list-keys"), name}).split('\n'))
        if (line.startsWith("fpr:"))
            return QString::fromLatin1(line.split(':').value(9));
    qFatal("no key made");
}

// The report's lines.
QStringList Lines(const TFormOrvel& form) {
    // Line numbers in this list are what the tests compare to tell which message comes first.
    return PlainText(Ui(form).RichEdit1).split(u'\n');
}

// The lines of the report set apart as failures.
QStringList Marked(const TFormOrvel& form) {
    const TReportStore& store = Ui(form).RichEdit1->Store();
    QStringList marked;
    for (qsizetype line = 0; line < store.LineCount(); ++line)
        if (store.LineMark(line) == TLineMark::Failure)
            marked.append(store.LineText(line));
    return marked;
}

// The window's check of `list`, to its end; the report.
QString Check(TFormOrvel& form, const QString& list) {
    // The report is cleared first, so the text returned belongs to this check alone. wait() looks
    // for a signal that comes after it is called, so the end has to arrive through the event loop
    // once StartCheck() has returned.
    form.Btn_ClearClick();
    QSignalSpy ended(&form, &TFormOrvel::CheckEnded);
    form.StartCheck({list});
    if (!ended.wait(120000))
        qFatal("the check did not end");
    return PlainText(Ui(form).RichEdit1);
}

// Whether the process `pid` has ended (a zombie has).
bool Ended(qint64 pid) {
    // The stat file reads like "123 (sleep) Z ...", with the state two characters after the
    // closing bracket. The last bracket is searched for because the program's name may itself
    // contain brackets or spaces. No stat file means that the process is gone; a zombie has ended
    // and is merely not collected yet.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// The first two go through the window and its Stop button, the others call CheckListSignature()
// directly.
enum class TStop { CheckStopped, LookupStopped, TimedOut, Flooded };

} // namespace

// Makes the enum usable as a column of test data; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TStop)

class TestSigningKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void keyringThroughDialog();
    void cancelChangesNothing();
    void storedKeys_data();
    void storedKeys();
    void gnupgStopped_data();
    void gnupgStopped();
    void dropBesideSignedList();

private:
    // A folder with the download, its SHA256SUMS (naming one more file) and SHA256SUMS.gpg by
    // the distribution's key; the list's path.
    QString SignedList(const QString& name);
    // The dialog belongs to the window, and the pointer is good until the dialog closes.
    TSigningKeysDialog* OpenDialog(TFormOrvel& form);
    QString ConfigFile() const { return Config_ + QStringLiteral("/Orvel.conf"); }

    QTemporaryDir Dir_;
    // Home_ is the user's GnuPG home and Dist_ the distribution's. DistKey_ is the distribution
    // key's fingerprint and Keyring_ the path of the file that key is exported to.
    QString Config_, Home_, Dist_, DistKey_, Keyring_;
};

void TestSigningKeys::initTestCase() {
    QVERIFY(Dir_.isValid());
    // Settings and a GnuPG home of its own: the user's keyring holds only the user's own key.
    Config_ = Dir_.filePath(QStringLiteral("config"));
    QDir().mkpath(Config_);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config_));
    Home_ = MakeHome(Dir_.filePath(QStringLiteral("gnupg")));
    // Set for the whole process, so that GnuPG programs started by the window inherit it. The
    // helper functions here name their home on each call instead.
    qputenv("GNUPGHOME", QFile::encodeName(Home_));
    Dist_ = MakeHome(Dir_.filePath(QStringLiteral("dist")));
    // The user's keyring exists but lacks the distribution's key, so a signature by that key stays
    // unknown until a test adds trust.
    QVERIFY(!NewKey(Home_, QStringLiteral("User")).isEmpty());
    DistKey_ = NewKey(Dist_, QStringLiteral("Dist"));
    QVERIFY(!DistKey_.isEmpty());
    Keyring_ = Write(Dir_.filePath(QStringLiteral("dist-keyring.gpg")),
                     Gpg(Dist_, {QStringLiteral("--export"), DistKey_}));
}

// gpg starts agents in the background that would outlive the test. The "user" home exists once
// dropBesideSignedList() has run, hence the check for each folder.
void TestSigningKeys::cleanupTestCase() {
    // The agents the keys' making started.
    for (const QString& home : {Home_, Dist_, Dir_.filePath(QStringLiteral("user"))})
        if (QFileInfo::exists(home))
            Run(QStringLiteral("gpgconf"), {QStringLiteral("--kill"), QStringLiteral("all")}, home);
}

// Clears both places where trusted keys are kept, the settings and the keys file, so no test or
// data row sees the keys of the one before.
void TestSigningKeys::init() {
    QFile::remove(ConfigFile());
    QFile::remove(SignatureKeysFile());
}

QString TestSigningKeys::SignedList(const QString& name) {
    const QString folder = Dir_.filePath(name);
    QDir().mkpath(folder);
    Write(folder + QStringLiteral("/debian.iso"), Download);
    // The second entry names a file that is not in the folder. The signature covers the list's
    // exact bytes, so it is made after the list is written.
    const QString list = Write(folder + QStringLiteral("/SHA256SUMS"),
                               Digest(CALG_SHA_256, Download).toLatin1() + "  debian.iso\n" +
                                   Digest(CALG_SHA_256, "other").toLatin1() + "  debian-netinst.iso\n");
    Gpg(Dist_, {QStringLiteral("--local-user"), DistKey_, QStringLiteral("--output"),
                list + QStringLiteral(".gpg"), QStringLiteral("--detach-sign"), list});
    return list;
}

TSigningKeysDialog* TestSigningKeys::OpenDialog(TFormOrvel& form) {
    // The keys go to the dialog once the window has settled.
    form.show();
    // qFatal instead of QVERIFY: that macro returns without a value, which a function returning a
    // pointer cannot do.
    if (!QTest::qWaitForWindowActive(&form))
        qFatal("the window is not active");
    form.WMSysCommand(TFormOrvel::IDM_SIGNINGKEYS);
    // Looked up straight after the command, which therefore has to return while the dialog is
    // still open.
    auto* dialog = form.findChild<TSigningKeysDialog*>();
    if (!dialog || !dialog->isVisible())
        qFatal("no keys dialog");
    // Alt shortcuts and the Enter key reach the dialog's buttons when it is the active window.
    dialog->activateWindow();
    if (!QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }))
        qFatal("the keys dialog is not active");
    return dialog;
}

void TestSigningKeys::keyringThroughDialog() {
    const QString list = SignedList(QStringLiteral("dialog"));
    TFormOrvel form({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.SystemMenuItem(TFormOrvel::IDM_SIGNINGKEYS));
    // The starting point without any trusted key: the report names the key's fingerprint and marks
    // the line. The same list is checked again below once the keyring is set.
    QString text = Check(form, list);
    QVERIFY2(text.contains(u"签名的密钥 "_qs + DistKey_), qPrintable(text));
    QVERIFY(MarkedLine(Ui(form).RichEdit1, u"签名的密钥 "_qs));

    // By the keyboard: Alt+K asks for the keyring (the window's file dialog), Enter is OK.
    int asked = 0;
    // Takes the place of the file dialog; returning true means that the user accepted these files.
    // It refers to local variables, so it must not be called after this function ends.
    form.OpenDialogHook = [&](QStringList& files) {
        ++asked;
        files = {Keyring_};
        return true;
    };
    TSigningKeysDialog* dialog = OpenDialog(form);
    QTest::keyClick(dialog, Qt::Key_K, Qt::AltModifier);
    QTRY_COMPARE(asked, 1);
    auto* shown = dialog->findChild<QListWidget*>(QStringLiteral("SigningKeysList"));
    QTRY_COMPARE(shown->count(), 1);
    QVERIFY(shown->item(0)->text().contains(Keyring_));
    QTest::keyClick(dialog, Qt::Key_Return);
    // The dialog is destroyed when it closes, so `dialog` and `shown` must not be used from here
    // until they are set again.
    QTRY_VERIFY(!form.findChild<TSigningKeysDialog*>());
    QCOMPARE(form.SignatureKeys().Keyrings, QStringList{Keyring_});

    // The same list and the same signature: the keyring alone turns the marked line into a good
    // one.
    text = Check(form, list);
    QVERIFY2(text.contains(u"签名正确: Dist <dist@example.org> ("_qs + DistKey_ + u")，密钥受信任"_qs),
             qPrintable(text));
    QVERIFY(!MarkedLine(Ui(form).RichEdit1, u"签名正确"_qs));

    // Kept with the window's settings: the next window has it, and removing it there sticks.
    QVERIFY(ReadAll(ConfigFile()).contains("SignatureKeyrings=" + QFile::encodeName(Keyring_)));
    {
        TFormOrvel next({});
        QCOMPARE(next.SignatureKeys().Keyrings, QStringList{Keyring_});
        dialog = OpenDialog(next);
        shown = dialog->findChild<QListWidget*>(QStringLiteral("SigningKeysList"));
        // Alt+D removes the current row, so one has to be selected first.
        shown->setCurrentRow(0);
        QTest::keyClick(dialog, Qt::Key_D, Qt::AltModifier);
        QTRY_COMPARE(shown->count(), 0);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(next.SignatureKeys().IsEmpty());
    }
    // Shows that the removal was stored and did not just change the window that made it.
    TFormOrvel last({});
    QVERIFY(last.SignatureKeys().IsEmpty());
}

void TestSigningKeys::cancelChangesNothing() {
    const QString list = SignedList(QStringLiteral("cancel"));
    TSignatureKeys keys;
    keys.Keyrings = {Keyring_};
    // Stored before the window is constructed, which is when it loads the keys.
    QVERIFY(SaveTrustedKeys(QString(), keys));
    const QByteArray stored = ReadAll(ConfigFile());

    TFormOrvel form({});
    form.OpenDialogHook = [&](QStringList& files) {
        // No file is made under this name. The dialog lists the path all the same.
        files = {Dir_.filePath(QStringLiteral("another.gpg"))};
        return true;
    };
    TSigningKeysDialog* dialog = OpenDialog(form);
    // Supplies a key as if it had been typed in, like the file hook above, so no prompt appears.
    dialog->AskKey = [](QString& key) {
        key = QStringLiteral("RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3");
        return true;
    };
    auto* shown = dialog->findChild<QListWidget*>(QStringLiteral("SigningKeysList"));
    shown->setCurrentRow(0);
    // The list goes from one entry to none, then to one with the new keyring and two with the key.
    // Escape has to drop all three edits.
    QTest::keyClick(shown, Qt::Key_Delete);
    QCOMPARE(shown->count(), 0);
    QTest::keyClick(dialog, Qt::Key_K, Qt::AltModifier);
    QTRY_COMPARE(shown->count(), 1);
    QTest::keyClick(dialog, Qt::Key_M, Qt::AltModifier);
    QTRY_COMPARE(shown->count(), 2);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!form.findChild<TSigningKeysDialog*>());

    // Checked in three places: the keys the window holds, the settings file byte by byte, and the
    // verdict of a real check, which still has to trust the first keyring.
    QCOMPARE(form.SignatureKeys().Keyrings, keys.Keyrings);
    QVERIFY(form.SignatureKeys().Keys.isEmpty());
    QCOMPARE(ReadAll(ConfigFile()), stored);
    const QString text = Check(form, list);
    QVERIFY2(text.contains(u"，密钥受信任"_qs), qPrintable(text));
}

void TestSigningKeys::storedKeys_data() {
    // Null and empty are different here: a null value means that the file is not written at all.
    QTest::addColumn<QByteArray>("settings"); // Orvel.conf; none when null
    QTest::addColumn<QByteArray>("keysFile"); // Orvel.keys; none when null
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<bool>("marked");

    // Can be used in a data function because initTestCase() has run by then.
    const QByteArray keyring = QFile::encodeName(Keyring_);
    const QString trusted = u"，密钥受信任"_qs, unknown = u"不在任何密钥环中"_qs,
                  unchecked = u"无法检查签名"_qs;
    QTest::newRow("keyring in the settings")
        << "[General]\r\nSHA256=1\r\nSignatureKeyrings=" + keyring + "\r\n"
        << QByteArray() << trusted << false;
    QTest::newRow("keys file only, set up before the dialog")
        << QByteArray() << "# trusted\nkeyring " + keyring + "\n"
        << trusted << false;
    // The keys are present in the settings but empty. That counts as a decision, so the older keys
    // file is not consulted and the signature's key is unknown again.
    QTest::newRow("settings emptied in the dialog, keys file still there")
        << QByteArray("[General]\r\nSignatureKeyrings=\r\nSignatureKeys=\r\n") << "keyring " + keyring + "\n"
        << unknown << true;
    QTest::newRow("keyring file missing")
        << "[General]\r\nSignatureKeyrings=" + QFile::encodeName(Dir_.filePath(QStringLiteral("gone.gpg"))) +
               "\r\n"
        << QByteArray() << unchecked + u" "_qs << true;
    QTest::newRow("a folder named as keyring")
        << "[General]\r\nSignatureKeyrings=" + QFile::encodeName(Dir_.path()) + "\r\n"
        << QByteArray() << u"not a regular file"_qs << true;
    // Broken percent escapes, control bytes and empty items between the separators. Such values
    // must lead to a marked line saying that the signature could not be checked, not to silent
    // trust.
    QTest::newRow("garbage values")
        << QByteArray("[General]\r\nSignatureKeyrings=%zz%%;\x01\x02;;%00%\r\nSignatureKeys=@@@;%FF\r\n")
        << QByteArray() << unchecked << true;
    // Nothing in the garbage reads as a key setting, so the result is the same as with no trusted
    // keys.
    QTest::newRow("a settings file of garbage") << Pattern(3000) << QByteArray() << unknown << true;
}

void TestSigningKeys::storedKeys() {
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, keysFile);
    QFETCH(QString, verdict);
    QFETCH(bool, marked);
    const QString list = SignedList(QStringLiteral("stored"));
    // The files have to be in place before the window below is constructed.
    if (!settings.isNull())
        Write(ConfigFile(), settings);
    if (!keysFile.isNull())
        Write(SignatureKeysFile(), keysFile);
    TFormOrvel form({});
    const QString text = Check(form, list);
    const QStringList lines = Lines(form);
    // Before any entry's verdict.
    const auto at = [&](const QString& part) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines.at(i).contains(part))
                return i;
        return qsizetype(-1);
    };
    // The verdict on the signature has to stand above the first entry's result, so that a reader
    // meets it before any OK. A text that is not found gives -1 and fails the test.
    const qsizetype said = at(verdict), ok = at(u"debian.iso: OK"_qs);
    QVERIFY2(said >= 0 && ok > said, qPrintable(text));
    QCOMPARE(MarkedLine(Ui(form).RichEdit1, lines.at(said)), marked);
}

void TestSigningKeys::gnupgStopped_data() {
    QTest::addColumn<TStop>("how");
    QTest::addColumn<QByteArray>("script"); // stands in for gpg and gpgv
    QTest::addColumn<QString>("reason");

    // It notes its own id and its child's, and waits for the child, which never ends by itself.
    const QByteArray silent = "#!/bin/sh\necho $$ >> \"$STAND_IN_PIDS\"\nsleep 100000 &\n"
                              "echo $! >> \"$STAND_IN_PIDS\"\nwait\n";
    QTest::newRow("Stop during a check") << TStop::CheckStopped << silent << u"stopped"_qs;
    QTest::newRow("Stop during the lookup beside a hashed file")
        << TStop::LookupStopped << silent << u"stopped"_qs;
    QTest::newRow("no answer in time") << TStop::TimedOut << silent << u"did not answer in time"_qs;
    // exec replaces the shell with `yes`, so the id noted before it is the id of the program that
    // floods.
    QTest::newRow("floods its output")
        << TStop::Flooded
        << QByteArray("#!/bin/sh\necho $$ >> \"$STAND_IN_PIDS\"\nexec yes '[GNUPG:] NEWSIG'\n")
        << u"said too much"_qs;
}

void TestSigningKeys::gnupgStopped() {
    QFETCH(TStop, how);
    QFETCH(QByteArray, script);
    QFETCH(QString, reason);
    // Has to come before PATH is changed: signing the list needs the real gpg.
    const QString list = SignedList(QStringLiteral("stand-in"));
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    // Both programs are replaced, so it does not matter which of them the check starts.
    for (const char* name : {"gpg", "gpgv"}) {
        const QString path = Write(bin.filePath(QLatin1StringView(name)), script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString pids = bin.filePath(QStringLiteral("pids"));
    const QByteArray path = qgetenv("PATH");
    // Put in front of the old value, so the scripts are found first while sh, sleep and yes still
    // come from their usual folders.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    qputenv("STAND_IN_PIDS", QFile::encodeName(pids));
    // Puts PATH back even when a check below returns early; the tests that follow need the real
    // gpg.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    // The stand-in has started its child.
    const auto started = [&] { return ReadAll(pids).count('\n') >= 2; };

    QString said;
    if (how == TStop::CheckStopped || how == TStop::LookupStopped) {
        TFormOrvel form({});
        QSignalSpy ended(&form, how == TStop::CheckStopped ? &TFormOrvel::CheckEnded : &TFormOrvel::RunEnded);
        if (how == TStop::CheckStopped)
            form.StartCheck({list});
        else
            form.WMDropFiles({QFileInfo(list).dir().filePath(QStringLiteral("debian.iso"))});
        // Stop is pressed when both ids are noted. Earlier, there might be no program running yet
        // to stop.
        QTRY_VERIFY_WITH_TIMEOUT(started(), 60000);
        Ui(form).Btn_Stop->click();
        // The signal may already have come during the click, and wait() would then wait for a
        // second one, so the count is asked first.
        QVERIFY(ended.count() == 1 || ended.wait(60000));
        said = PlainText(Ui(form).RichEdit1);
        QVERIFY2(MarkedLine(Ui(form).RichEdit1, u"无法检查签名"_qs), qPrintable(said));
    } else {
        // Half a second is enough to run into the time limit. The flood gets the normal limit, so
        // that the amount of output stops it and not the clock.
        const TSignedList checked =
            CheckListSignature(list, {}, {}, how == TStop::TimedOut ? 500 : SignatureTimeoutMs);
        QCOMPARE(checked.Verdict.Kind, TSignatureVerdict::Unchecked);
        said = SignatureVerdictText(checked.Verdict);
    }
    QVERIFY2(said.contains(reason), qPrintable(said));
    // Nothing it started is left running.
    const QList<QByteArray> noted = ReadAll(pids).split('\n');
    QVERIFY(!noted.isEmpty());
    // The last line end leaves an empty piece after the split, which is skipped. A killed process
    // may take a moment to go, so each id is tried for up to a minute.
    for (const QByteArray& pid : noted)
        if (!pid.isEmpty())
            QTRY_VERIFY2_WITH_TIMEOUT(Ended(pid.toLongLong()), pid.constData(), 60000);
}

void TestSigningKeys::dropBesideSignedList() {
    // As a user sets it up: the distribution's key imported and certified with the user's own.
    const QString home = MakeHome(Dir_.filePath(QStringLiteral("user")));
    const QByteArray before = qgetenv("GNUPGHOME");
    // The window's GnuPG programs now use this home. The guard restores the former one on every
    // way out.
    qputenv("GNUPGHOME", QFile::encodeName(home));
    const auto restore = qScopeGuard([&] { qputenv("GNUPGHOME", before); });
    // The user's own key has to exist first, as --quick-lsign-key signs with it. That
    // certification makes the distribution's key valid in this keyring; the window itself has no
    // trusted keys, because init() removed them.
    NewKey(home, QStringLiteral("Me"));
    Gpg(home, {QStringLiteral("--import"), Keyring_});
    Gpg(home, {QStringLiteral("--quick-lsign-key"), DistKey_});

    const QString list = SignedList(QStringLiteral("download"));
    const QString iso = QFileInfo(list).dir().filePath(QStringLiteral("debian.iso"));
    // Hashes the download in a new window and hands the window back, so its report can still be
    // read after the run.
    const auto drop = [&] {
        auto form = std::make_unique<TFormOrvel>(QStringList{});
        QSignalSpy ended(form.get(), &TFormOrvel::RunEnded);
        form->WMDropFiles({iso});
        if (!WaitForEnd(*form, ended))
            qFatal("the run did not end");
        return form;
    };
    auto form = drop();
    QStringList lines = Lines(*form);
    const QStringList good = lines.filter(u"签名正确"_qs);
    QCOMPARE(good.size(), 1);
    QVERIFY2(good.first().contains(u"SHA256SUMS: 签名正确: Dist <dist@example.org> ("_qs + DistKey_ +
                                   u")，密钥受信任"_qs),
             qPrintable(good.first()));
    QCOMPARE(lines.filter(u"SHA256SUMS 中的 SHA256 一致"_qs).size(), 1);
    // A good signature and a matching digest leave nothing in the report marked as a failure.
    QCOMPARE(Marked(*form), QStringList());

    // One byte of the list changed (another entry's name): BAD, set apart, before the match.
    QByteArray bytes = ReadAll(list);
    // debian-netinst.iso becomes debian-Netinst.iso. The entry for debian.iso is untouched, so its
    // digest still matches while the existing signature no longer fits the list.
    bytes[bytes.indexOf("netinst")] = 'N';
    Write(list, bytes);
    form = drop();
    lines = Lines(*form);
    // Captures `lines` by reference, so it searches the report of the second run.
    const auto at = [&](const QString& text) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines.at(i).contains(text))
                return i;
        return qsizetype(-1);
    };
    const qsizetype bad = at(u"签名错误 (BAD)"_qs), match = at(u"SHA256SUMS 中的 SHA256 一致"_qs);
    // The match is still reported, but below the warning, so it cannot be read without passing the
    // bad signature first.
    QVERIFY2(bad >= 0 && match > bad, qPrintable(lines.join(u'\n')));
    QVERIFY(MarkedLine(Ui(*form).RichEdit1, lines.at(bad)));
    QVERIFY(lines.filter(u"签名正确"_qs).isEmpty());
}

QTEST_MAIN(TestSigningKeys)
#include "tst_signingkeys.moc"
