// Signed checksum lists: OpenPGP signatures beside a list or around it, checked by GnuPG against
// the user's keyring and the keyrings named, and minisign signatures against the keys named. Keys
// are made here, in GnuPG homes inside the test's folder. Every case is checked by the verifier,
// by tavrin-cli -c and by the window's check; nothing may read as good and trusted that is not.

#include "hashrun/Companions.h"
#include "hashrun/HashRun.h"
#include "mainwindow/FormCheck.h"
#include "tests/TestSupport.h"
#include "verify/CheckText.h"
#include "verify/Signature.h"
#include "verify/Verifier.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::test;

using TKind = TSignatureVerdict::TKind;
// Makes the enum a meta type, as a column of the test table and QFETCH need.
Q_DECLARE_METATYPE(TKind)

namespace {

// The content of data.bin in each case folder. ListLine takes its digest from here too, so an
// untouched list matches the file beside it.
const QByteArray Data = "the download\n";

// Runs a program to its end; its standard output, or a failure of the test.
QByteArray Run(const QString& program, const QStringList& args, const QString& home = {},
               const QByteArray& input = {}, int* exitCode = nullptr, QByteArray* errors = nullptr) {
    QProcess p;
    // With no home given the child inherits this process's environment, and so the GNUPGHOME that
    // initTestCase sets.
    if (!home.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GNUPGHOME"), home);
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    p.write(input);
    // Closing the channel gives the program an end of input; one that reads standard input would
    // otherwise wait until the time limit.
    p.closeWriteChannel();
    // Two minutes. A program that cannot be started ends up here as well, since waitForFinished is
    // false for it too.
    if (!p.waitForFinished(120000))
        qFatal("%s did not end", qPrintable(program));
    // A caller that passes exitCode judges the status itself. Without it a nonzero status is just
    // a warning and the output is still returned, so such callers must check what the program was
    // to produce.
    if (exitCode)
        *exitCode = p.exitCode();
    else if (p.exitCode() != 0)
        qWarning("%s %s: %s", qPrintable(program), qPrintable(args.join(u' ')),
                 p.readAllStandardError().constData());
    // Pass exitCode as well to get the full text: the warning above reads standard error first and
    // leaves nothing for this call.
    if (errors)
        *errors = p.readAllStandardError();
    return p.readAllStandardOutput();
}

// A file that cannot be opened reads as an empty one, so a caller that cares must know that it
// exists.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records what the verifier says.
class TRecorder final : public TVerifySink {
public:
    void Verdict(const TVerdict& verdict) override { Names.append(verdict.Name.toByteArray()); }
    // Keeps the last kind and counts the calls. The count is needed because Kind starts as
    // NoSignature, so a report that never came would look like an unsigned list.
    void Signature(int, const TSignatureVerdict& verdict) override {
        Kind = verdict.Kind;
        ++Signatures;
    }
    void ListUnreadable(int, int) override {}
    void ListEmpty(int) override {}
    void Malformed(int, int) override {}
    void ListTooLong(int) override {}
    QList<QByteArray> Names;
    TKind Kind = TKind::NoSignature;
    int Signatures = 0;
};

// A file's outcome as the run gives it: its SHA-256 computed.
TFileOutcome Hashed(const QString& path, int index) {
    TFileOutcome outcome;
    outcome.Path = path;
    outcome.Index = index;
    outcome.Kind = TFileOutcome::Hashed;
    // A path that does not exist gives no bytes, and so a digest of length 0.
    const QByteArray bytes =
        QByteArray::fromHex(QFile::exists(path) ? Digest(CALG_SHA_256, ReadAll(path)).toLatin1() : "");
    // The run keeps one digest slot per algorithm, in the order of Algorithms, and Computed has
    // one bit per slot. Were SHA-256 at index 2, the digest would go to slot 2 and Computed would
    // be 1u << 2, which is 4.
    for (int a = 0; a < AlgorithmCount; ++a) {
        if (Algorithms[static_cast<std::size_t>(a)].Id == CALG_SHA_256) {
            TDigestValue& digest = outcome.Digests[static_cast<std::size_t>(a)];
            digest.Length = static_cast<std::uint8_t>(bytes.size());
            std::copy_n(bytes.constData(), bytes.size(), digest.Bytes.data());
            outcome.Computed = 1u << a;
        }
    }
    return outcome;
}

// The start of each verdict's line.
QString Said(TKind kind) {
    switch (kind) {
    case TKind::Trusted:
        return QStringLiteral("签名正确: ");
    // The same beginning as for Trusted, so the text alone cannot tell the two apart; the tests
    // also compare the kind, the exit code and the marked lines.
    case TKind::Untrusted:
        return QStringLiteral("签名正确: ");
    case TKind::UnknownKey:
        return QStringLiteral("签名的密钥 ");
    case TKind::Bad:
        return QStringLiteral("签名错误 (BAD)");
    case TKind::Expired:
        return QStringLiteral("签名的密钥已过期");
    case TKind::Revoked:
        return QStringLiteral("签名的密钥已被吊销");
    case TKind::Unchecked:
        return QStringLiteral("无法检查签名");
    // Leaves the switch for the text below it. With no default label a compiler can warn when
    // TKind gains a value that has no text here.
    case TKind::NoSignature:
        break;
    }
    return QStringLiteral("没有找到签名");
}

} // namespace

// Runs a table of signed lists through the verifier, the command line, the window's check and the
// companion finder. Keys are made once in two GnuPG homes: Home_ plays the user's, Other_ belongs
// to strangers. Qt Test calls initTestCase first and cleanupTestCase last; the rows rely on the
// keys and exported files made at the start, and on Dir_ living through the whole run.
class TestSignature : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void verdicts_data();
    void verdicts();
    void aptLists();

private:
    // --batch and --yes keep gpg from asking, so an output file that exists is overwritten. A
    // failure shows up as a warning from Run and whatever gpg printed is returned.
    QString Gpg(const QString& home, const QStringList& args) {
        return QString::fromUtf8(
            Run(QStringLiteral("gpg"),
                QStringList{QStringLiteral("--batch"), QStringLiteral("--yes"), QStringLiteral("--no-tty")} +
                    args,
                home));
    }
    // A new key in `home`, its fingerprint.
    QString NewKey(const QString& home, const QString& name, const QStringList& extra = {},
                   const QString& expire = QStringLiteral("0"));
    // `extra` goes ahead of the other options; the expired case uses it to sign at a faked time.
    // Returns `out`.
    QString Sign(const QString& home, const QString& key, const QString& file, const QString& out,
                 bool armour, const QStringList& extra = {});
    // A case's folder with the download and its list.
    QString Case(const QString& name, const QByteArray& list);
    // sha256sum's format: the hex digest, two spaces, the name. The digest is that of Data
    // whatever the name, so ListLine("evil.bin") is an entry which evil.bin's own content does not
    // match.
    QByteArray ListLine(const char* name = "data.bin") const {
        return Digest(CALG_SHA_256, Data).toLatin1() + "  " + name + "\n";
    }

    // Removes the homes, keys and case folders when the test object goes.
    QTemporaryDir Dir_;
    QString Home_, Other_;
    // Fingerprints, which name a key without doubt in --local-user and --export.
    QString Alice_, Bob_, Carol_, Eve_, Rob_;
    // Paths of the minisign key files: the secret ones sign, the public ones are named to the
    // check.
    QString MinisignPub_, MinisignSec_, OtherPub_, OtherSec_;
};

QString TestSignature::NewKey(const QString& home, const QString& name, const QStringList& extra,
                              const QString& expire) {
    // The options in `extra` must precede the command, so they lead the list. An expiry of 0 means
    // that the key does not expire.
    Gpg(home,
        extra + QStringList{QStringLiteral("--passphrase"), QString(), QStringLiteral("--quick-gen-key"),
                            name + QStringLiteral(" <") + name.toLower() + QStringLiteral("@example.org>"),
                            QStringLiteral("ed25519"), QStringLiteral("sign"), expire});
    const QString listing = Gpg(home, {QStringLiteral("--with-colons"), QStringLiteral("--list-keys"), name});
    // In gpg's colon format an fpr record holds the fingerprint in its tenth field, index 9 here.
    // The first such record belongs to the primary key. The listing is filtered by name, so a name
    // may be used just once per home.
    for (const QString& line : listing.split(u'\n')) {
        if (line.startsWith(u"fpr:"))
            return line.section(u':', 9, 9);
    }
    // Ends the whole program: without the key the later cases would fail for reasons that have
    // nothing to do with what they test.
    qFatal("no key made");
}

QString TestSignature::Sign(const QString& home, const QString& key, const QString& file, const QString& out,
                            bool armour, const QStringList& extra) {
    QStringList args = extra;
    args << QStringLiteral("--local-user") << key << QStringLiteral("--output") << out;
    if (armour)
        args << QStringLiteral("--armor");
    // gpg wants its options before the command and the file, so these two come last.
    args << QStringLiteral("--detach-sign") << file;
    Gpg(home, args);
    return out;
}

QString TestSignature::Case(const QString& name, const QByteArray& list) {
    // The row's name becomes the folder's, so two cases must not share one: the second would
    // overwrite the first one's files before the first is checked.
    const QString folder = Dir_.filePath(name);
    QDir().mkpath(folder);
    Write(folder + QStringLiteral("/data.bin"), Data);
    // A second file next to the list, with content other than Data. Some cases name it outside the
    // signed text, and verdicts() expects the finder to say nothing about it.
    Write(folder + QStringLiteral("/evil.bin"), "not the download\n");
    return Write(folder + QStringLiteral("/SHA256SUMS"), list);
}

void TestSignature::initTestCase() {
    QVERIFY(Dir_.isValid());
    Home_ = Dir_.filePath(QStringLiteral("home"));
    Other_ = Dir_.filePath(QStringLiteral("other"));
    for (const QString& home : {Home_, Other_}) {
        // gpg complains about a home that other users can enter, so both are closed to them.
        QDir().mkpath(home);
        ::chmod(QFile::encodeName(home).constData(), 0700);
    }
    // The user's own keyring: Alice is the user's own key (trusted), Bob is imported but not
    // trusted; Eve's key has expired and Rob's was revoked.
    qputenv("GNUPGHOME", QFile::encodeName(Home_));
    // gpg gives ultimate trust to a key generated in a home. That is why Alice, made in Home_,
    // counts as the user's own, while Bob's key, made in Other_ and imported, does not.
    Alice_ = NewKey(Home_, QStringLiteral("Alice"));
    Bob_ = NewKey(Other_, QStringLiteral("Bob"));
    Carol_ = NewKey(Other_, QStringLiteral("Carol"));
    Write(Dir_.filePath(QStringLiteral("bob.gpg")),
          Run(QStringLiteral("gpg"), {QStringLiteral("--export"), Bob_}, Other_));
    // Just the public half comes over. Bob's secret key stays in Other_, so the cases he signs
    // must run gpg there.
    Gpg(Home_, {QStringLiteral("--import"), Dir_.filePath(QStringLiteral("bob.gpg"))});
    // Carol's key is exported to files but not imported into Home_: her signatures are by an
    // unknown key until a case names one of the two files as a keyring.
    Write(Dir_.filePath(QStringLiteral("carol.gpg")),
          Run(QStringLiteral("gpg"), {QStringLiteral("--export"), Carol_}, Other_));
    Write(
        Dir_.filePath(QStringLiteral("carol.asc")),
        Run(QStringLiteral("gpg"), {QStringLiteral("--export"), QStringLiteral("--armor"), Carol_}, Other_));
    // Made and used a year ago, for a day.
    const QStringList past{QStringLiteral("--faked-system-time"), QStringLiteral("20251201T120000!")};
    // The lifetime of one day counts from the faked time, so the key is long expired by the real
    // clock.
    Eve_ = NewKey(Home_, QStringLiteral("Eve"), past, QStringLiteral("1d"));
    // Still valid at this point. verdicts_data revokes it, after Rob has signed.
    Rob_ = NewKey(Home_, QStringLiteral("Rob"));

    QVERIFY(!Alice_.isEmpty() && !Bob_.isEmpty() && !Carol_.isEmpty() && !Eve_.isEmpty() && !Rob_.isEmpty());

    // minisign keys without a password.
    MinisignPub_ = Dir_.filePath(QStringLiteral("minisign.pub"));
    MinisignSec_ = Dir_.filePath(QStringLiteral("minisign.key"));
    OtherPub_ = Dir_.filePath(QStringLiteral("other.pub"));
    OtherSec_ = Dir_.filePath(QStringLiteral("other.key"));
    Run(QStringLiteral("minisign"), {QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                                     MinisignPub_, QStringLiteral("-s"), MinisignSec_});
    Run(QStringLiteral("minisign"), {QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                                     OtherPub_, QStringLiteral("-s"), OtherSec_});
    // Run just warns when a program exits with an error, so the files themselves show that both
    // key pairs were made.
    QVERIFY(QFile::exists(MinisignPub_) && QFile::exists(OtherPub_));
}

// An agent outlives the gpg that started it. It has to go before Dir_ removes the home it serves.
void TestSignature::cleanupTestCase() {
    // The agents the key generation started.
    for (const QString& home : {Home_, Other_})
        Run(QStringLiteral("gpgconf"), {QStringLiteral("--kill"), QStringLiteral("all")}, home);
}

// Qt Test runs this to its end before the first row is checked. Files and keyring changes made for
// one row are therefore in place for the others too: once Rob's key is revoked here, it is revoked
// for the whole table.
void TestSignature::verdicts_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("keyrings");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<TKind>("kind");
    QTest::addColumn<QList<QByteArray>>("names"); // the entries read from the list

    const QList<QByteArray> data{"data.bin"}, both{"data.bin", "evil.bin"}, none;
    const QByteArray list = ListLine();
    // Signs the list as Case wrote it and puts the signature beside it, under the list's name plus
    // the suffix. To spoil a case, wrap the call in changed(), so that the edit comes after the
    // signing.
    const auto detached = [&](const QString& row, const QString& home, const QString& key, const char* suffix,
                              bool armour) {
        const QString path = Case(row, list);
        Sign(home, key, path, path + QLatin1StringView(suffix), armour);
        return path;
    };
    const auto changed = [&](const QString& path) {
        // One byte: the listed name's first letter.
        QByteArray bytes = ReadAll(path);
        // Length and digest stay as they were, so the line still parses and the verifier reports
        // an entry called Data.bin, a file the folder does not hold. The text must contain
        // data.bin: indexOf would give -1 otherwise.
        bytes[bytes.indexOf("data.bin")] = 'D';
        Write(path, bytes);
        return path;
    };
    const auto clearsigned = [&](const QString& row, const QByteArray& text, const QString& key) {
        const QString path = Case(row, text);
        Gpg(Home_, {QStringLiteral("--local-user"), key, QStringLiteral("--output"),
                    path + QStringLiteral(".tmp"), QStringLiteral("--clearsign"), path});
        // gpg reads the list while it writes, hence the .tmp file. QFile::rename does not replace
        // an existing file, so the list is removed first.
        QFile::remove(path);
        QFile::rename(path + QStringLiteral(".tmp"), path);
        return path;
    };

    const QStringList noKeys;
    QTest::newRow("good, own key, binary .gpg")
        << detached(QStringLiteral("trusted-gpg"), Home_, Alice_, ".gpg", false) << noKeys << noKeys
        << TKind::Trusted << data;
    QTest::newRow("good, own key, armoured .asc")
        << detached(QStringLiteral("trusted-asc"), Home_, Alice_, ".asc", true) << noKeys << noKeys
        << TKind::Trusted << data;
    QTest::newRow("good, own key, .sign")
        << detached(QStringLiteral("trusted-sign"), Home_, Alice_, ".sign", false) << noKeys << noKeys
        << TKind::Trusted << data;
    // The key is found in the user's keyring, so the signature can be checked, but nothing vouches
    // for the key.
    QTest::newRow("good, imported key not trusted")
        << detached(QStringLiteral("untrusted"), Other_, Bob_, ".sig", false) << noKeys << noKeys
        << TKind::Untrusted << data;
    QTest::newRow("key in no keyring") << detached(QStringLiteral("unknown"), Other_, Carol_, ".gpg", false)
                                       << noKeys << noKeys << TKind::UnknownKey << data;
    // The same signer as in the row above. Naming the keyring is what turns UnknownKey into
    // Trusted.
    QTest::newRow("key in a keyring named")
        << detached(QStringLiteral("keyring"), Other_, Carol_, ".gpg", false)
        << QStringList{Dir_.filePath(QStringLiteral("carol.gpg"))} << noKeys << TKind::Trusted << data;
    QTest::newRow("key in an armoured keyring named")
        << detached(QStringLiteral("keyring-asc"), Other_, Carol_, ".gpg", false)
        << QStringList{Dir_.filePath(QStringLiteral("carol.asc"))} << noKeys << TKind::Trusted << data;
    // Naming Carol's keyring does not lift Bob's key: it is still found in the user's own keyring,
    // with no trust.
    QTest::newRow("keyring named, signed by another untrusted key")
        << detached(QStringLiteral("keyring-other"), Other_, Bob_, ".gpg", false)
        << QStringList{Dir_.filePath(QStringLiteral("carol.gpg"))} << noKeys << TKind::Untrusted << data;
    QTest::newRow("bad: one byte changed")
        << changed(detached(QStringLiteral("bad"), Home_, Alice_, ".gpg", false)) << noKeys << noKeys
        << TKind::Bad << QList<QByteArray>{"Data.bin"};
    // A named keyring makes the key trusted, but it must not soften a signature that does not fit
    // the list.
    QTest::newRow("bad: changed, key in a keyring named")
        << changed(detached(QStringLiteral("bad-keyring"), Other_, Carol_, ".gpg", false))
        << QStringList{Dir_.filePath(QStringLiteral("carol.gpg"))} << noKeys << TKind::Bad
        << QList<QByteArray>{"Data.bin"};
    {
        const QString path = Case(QStringLiteral("another-file"), list);
        // Alice's signature is genuine but made over bob.gpg. Beside this list it has to read as
        // Bad, although the list itself is untouched.
        Sign(Home_, Alice_, Dir_.filePath(QStringLiteral("bob.gpg")), path + QStringLiteral(".gpg"), false);
        QTest::newRow("signature of another file") << path << noKeys << noKeys << TKind::Bad << data;
    }
    {
        // A signed message of its own, not a signature of the list.
        const QString path = Case(QStringLiteral("not-detached"), list);
        // --sign puts the data inside the message, so gpg could confirm it without looking at the
        // list. That would say nothing about the list, hence Unchecked.
        Gpg(Home_, {QStringLiteral("--local-user"), Alice_, QStringLiteral("--output"),
                    path + QStringLiteral(".gpg"), QStringLiteral("--sign"),
                    Dir_.filePath(QStringLiteral("bob.gpg"))});
        QTest::newRow("a signed message, not detached")
            << path << noKeys << noKeys << TKind::Unchecked << data;
    }
    {
        const QString path = Case(QStringLiteral("expired"), list);
        // One hour after the key was made and within its day, so gpg agrees to sign. The check
        // runs by the real clock and finds the key expired.
        Sign(Home_, Eve_, path, path + QStringLiteral(".gpg"), false,
             {QStringLiteral("--faked-system-time"), QStringLiteral("20251201T130000!")});
        QTest::newRow("expired key") << path << noKeys << noKeys << TKind::Expired << data;
    }
    {
        // The signature must exist before the import below, since gpg will not sign with a revoked
        // key.
        const QString path = detached(QStringLiteral("revoked"), Home_, Rob_, ".gpg", false);
        // gpg writes a revocation certificate for each key it generates, in a file named after the
        // fingerprint. A colon before the BEGIN line keeps it from being imported by accident, so
        // the colon is taken out first.
        QByteArray certificate =
            ReadAll(Home_ + QStringLiteral("/openpgp-revocs.d/") + Rob_ + QStringLiteral(".rev"));
        certificate.replace(":-----BEGIN", "-----BEGIN");
        const QString rev = Write(Dir_.filePath(QStringLiteral("rob.rev")), certificate);
        Gpg(Home_, {QStringLiteral("--import"), rev});
        QTest::newRow("revoked key") << path << noKeys << noKeys << TKind::Revoked << data;
    }
    {
        const QString path = clearsigned(QStringLiteral("clearsigned"), list, Alice_);
        // evil.bin is listed before and after the signed block. The expected names hold data.bin
        // alone: lines that the signature does not cover are not read as entries.
        Write(path, ListLine("evil.bin") + ReadAll(path) + ListLine("evil.bin"));
        QTest::newRow("clearsigned, lines outside the signed text")
            << path << noKeys << noKeys << TKind::Trusted << data;
    }
    {
        const QString path = clearsigned(QStringLiteral("clearsigned-bad"), list, Alice_);
        // The first data.bin in the file lies inside the signed text, so that is where changed()
        // strikes.
        QTest::newRow("clearsigned, one byte changed")
            << changed(path) << noKeys << noKeys << TKind::Bad << QList<QByteArray>{"Data.bin"};
    }
    {
        // Alice's message, then one by a key in no keyring.
        const QString path = clearsigned(QStringLiteral("clearsigned-twice"), list, Alice_);
        const QString carol = Case(QStringLiteral("clearsigned-carol"), ListLine("evil.bin"));
        Gpg(Other_, {QStringLiteral("--local-user"), Carol_, QStringLiteral("--output"),
                     carol + QStringLiteral(".asc"), QStringLiteral("--clearsign"), carol});
        // One file with two signed blocks. No single verdict could cover both, so the kind is
        // Unchecked and no entry is read, not even from Alice's good block.
        Write(path, ReadAll(path) + ReadAll(carol + QStringLiteral(".asc")));
        QTest::newRow("two clearsigned messages") << path << noKeys << noKeys << TKind::Unchecked << none;
    }
    {
        const QString path = clearsigned(QStringLiteral("clearsigned-detached"), list, Alice_);
        // Made after the clearsigning, because it covers the whole file, the inline signature
        // included. Two good signatures still lead to one report.
        Sign(Home_, Alice_, path, path + QStringLiteral(".gpg"), false);
        QTest::newRow("clearsigned and detached") << path << noKeys << noKeys << TKind::Trusted << data;
    }
    {
        const QString path = clearsigned(QStringLiteral("clearsigned-detached-bad"), list, Alice_);
        // The detached signature is over carol.gpg and so is bad for this list. It outweighs the
        // good inline one, while the entries of the signed text are still read.
        Sign(Home_, Alice_, Dir_.filePath(QStringLiteral("carol.gpg")), path + QStringLiteral(".gpg"), false);
        QTest::newRow("clearsigned, detached signature bad")
            << path << noKeys << noKeys << TKind::Bad << data;
    }
    // minisign -S writes its signature to the file's name plus .minisig, which is where the check
    // finds it.
    const auto minisigned = [&](const QString& row, const QString& secret) {
        const QString path = Case(row, list);
        Run(QStringLiteral("minisign"),
            {QStringLiteral("-S"), QStringLiteral("-s"), secret, QStringLiteral("-m"), path});
        return path;
    };
    QTest::newRow(".minisig, key file named") << minisigned(QStringLiteral("minisig"), MinisignSec_) << noKeys
                                              << QStringList{MinisignPub_} << TKind::Trusted << data;
    {
        // A minisign public key file has a comment on its first line and the key in Base64 on its
        // second, index 1. The check takes that text as well as a path.
        const QByteArray key = ReadAll(MinisignPub_).split('\n').value(1).trimmed();
        QTest::newRow(".minisig, key given as text")
            << minisigned(QStringLiteral("minisig-text"), MinisignSec_) << noKeys
            << QStringList{QString::fromLatin1(key)} << TKind::Trusted << data;
    }
    // Unknown and not bad: a minisign signature carries the id of its key, and this is not the id
    // of the key named.
    QTest::newRow(".minisig, another key named")
        << minisigned(QStringLiteral("minisig-other"), OtherSec_) << noKeys << QStringList{MinisignPub_}
        << TKind::UnknownKey << data;
    QTest::newRow(".minisig, no key named") << minisigned(QStringLiteral("minisig-none"), MinisignSec_)
                                            << noKeys << noKeys << TKind::UnknownKey << data;
    QTest::newRow(".minisig, one byte changed")
        << changed(minisigned(QStringLiteral("minisig-bad"), MinisignSec_)) << noKeys
        << QStringList{MinisignPub_} << TKind::Bad << QList<QByteArray>{"Data.bin"};
    {
        // The key's own signature beside the list proves nothing.
        const QString path = minisigned(QStringLiteral("minisig-beside"), OtherSec_);
        // The signer's public key is put under two likely names, the list's own plus .pub and
        // minisign.pub. Neither may be picked up, so the result is that of the row with no key
        // named.
        QFile::copy(OtherPub_, path + QStringLiteral(".pub"));
        QFile::copy(OtherPub_, QFileInfo(path).dir().filePath(QStringLiteral("minisign.pub")));
        QTest::newRow(".minisig, key beside the list")
            << path << noKeys << noKeys << TKind::UnknownKey << data;
    }
    {
        const QString path = Case(QStringLiteral("huge"), list);
        QFile huge(path + QStringLiteral(".gpg"));
        // One byte over the limit. resize sets the length without the test having to write the
        // content.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(MaxSignatureBytes + 1));
        QTest::newRow("huge signature") << path << noKeys << noKeys << TKind::Unchecked << data;
    }
    {
        const QString path = Case(QStringLiteral("fifo"), list);
        // Opening a FIFO for reading blocks until a writer comes, and none does here. The row
        // therefore also shows that the check ends by itself.
        QCOMPARE(::mkfifo(QFile::encodeName(path + QStringLiteral(".sig")).constData(), 0600), 0);
        QTest::newRow("FIFO signature") << path << noKeys << noKeys << TKind::Unchecked << data;
    }
    {
        const QString path = Case(QStringLiteral("garbage"), list);
        Write(path + QStringLiteral(".gpg"), Pattern(5000));
        // Shaped like a minisign file, a comment line and then Base64, but with a pattern for
        // content. With both signature files unusable there is still one report.
        Write(path + QStringLiteral(".minisig"), "untrusted comment: x\n" + Pattern(100).toBase64() + "\n");
        QTest::newRow("garbage signatures")
            << path << noKeys << QStringList{MinisignPub_} << TKind::Unchecked << data;
    }
    {
        const QString path = Case(QStringLiteral("garbage-asc"), list);
        Write(path + QStringLiteral(".asc"),
              "-----BEGIN PGP SIGNATURE-----\n\nAAAA\n-----END PGP SIGNATURE-----\n");
        // The armour's frame is right and its body is no signature. That is Unchecked: a signature
        // file is there, so NoSignature would be wrong, and nothing was compared that could be
        // Bad.
        QTest::newRow("garbage armour") << path << noKeys << noKeys << TKind::Unchecked << data;
    }
    QTest::newRow("no signature") << Case(QStringLiteral("unsigned"), list) << noKeys << noKeys
                                  << TKind::NoSignature << data;
}

// Puts one list through four readers in turn: Verify, tavrin-cli, TFormCheck and TCompanionFinder.
// Each is held to the row's kind and names, so the readers cannot drift apart.
void TestSignature::verdicts() {
    QFETCH(QString, list);
    QFETCH(QStringList, keyrings);
    QFETCH(QStringList, keys);
    QFETCH(TKind, kind);
    QFETCH(QList<QByteArray>, names);

    // The verifier.
    TVerifyOptions options;
    options.Keys.Keyrings = keyrings;
    options.Keys.Keys = keys;
    TRecorder recorder;
    TVerifyTask task;
    Verify({list}, options, recorder, task);
    // One report per list in each row, with no signature, one, or two.
    QCOMPARE(recorder.Signatures, 1);
    QCOMPARE(recorder.Kind, kind);
    QCOMPARE(recorder.Names, names);

    // tavrin-cli -c: sha256sum's lines on standard output, the signature's on standard error; a
    // bad signature fails the check, --require-signature anything but a trusted one.
    const QString prefix = Said(kind);
    for (const bool require : {false, true}) {
        QStringList args{QStringLiteral("-c")};
        for (const QString& keyring : keyrings)
            args << QStringLiteral("--keyring") << keyring;
        for (const QString& key : keys)
            args << QStringLiteral("--key") << key;
        if (require)
            args << QStringLiteral("--require-signature");
        args << list;
        int exitCode = -1;
        QByteArray errors;
        // The child gets Home_ as its GnuPG home, so it sees the keyring that the verifier used in
        // this process.
        const QByteArray out = Run(QStringLiteral(TAVRIN_CLI), args, Home_, {}, &exitCode, &errors);
        // True when data.bin is the one entry read, as its digest then fits. It is false for the
        // changed lists, which name a missing Data.bin, and for the list with no entry read.
        const bool digestsMatch = names == QList<QByteArray>{"data.bin"};
        // An expired key, for example, with data.bin matching: exit code 0 without
        // --require-signature and 1 with it. A trusted list gives 0 both times, a bad one 1 both
        // times.
        const bool fails = !digestsMatch || kind == TKind::Bad || (require && kind != TKind::Trusted);
        QCOMPARE(exitCode, fails ? 1 : 0);
        if (digestsMatch)
            QCOMPARE(out, QByteArray("data.bin: OK\n"));
        // An unsigned list leaves standard error empty unless a signature is required; the other
        // kinds are reported there in both rounds.
        if (kind != TKind::NoSignature || require)
            QVERIFY2(errors.startsWith(
                         QFile::encodeName(QStringLiteral("tavrin-cli: ") + list + QStringLiteral(": "))) &&
                         QString::fromUtf8(errors).contains(prefix),
                     errors.constData());
        else
            QCOMPARE(errors, QByteArray());
    }

    // The window's check: the verdict right below the list's header, set apart unless it is good
    // and trusted.
    TFormCheck check;
    // The spies must be connected before Start, or early batches could be missed.
    QSignalSpy batches(&check, &TFormCheck::Batch);
    QSignalSpy ended(&check, &TFormCheck::Ended);
    check.Start({list}, options.Keys);
    // Runs the event loop until the check has ended; the batches are put together after that.
    QVERIFY(ended.wait(120000));
    QStringList lines;
    QList<qsizetype> marked;
    for (const QList<QVariant>& batch : batches) {
        // Marks count from the start of their own batch, so they are shifted by the lines gathered
        // so far: with 3 lines held, mark 1 becomes 4. This has to come before the batch's lines
        // are added.
        for (qsizetype m : batch.at(1).value<QList<qsizetype>>())
            marked.append(lines.size() + m);
        lines += batch.at(0).toStringList();
    }

    // A hashed file beside the list: what the list's signature says, then the list's digest for
    // it (an unsigned list adds nothing); a name listed outside the signed text gets nothing.
    const QString folder = QFileInfo(list).path();
    TWorkList work;
    work.FileList << folder + QStringLiteral("/data.bin") << folder + QStringLiteral("/evil.bin");
    TCompanionFinder finder(work, options.Keys);
    // The index given to Hashed is the file's place in work.FileList, 0 for data.bin and 1 for
    // evil.bin.
    const std::vector<TCompanionVerdict> companions = finder.Verdicts(Hashed(work.FileList.at(0), 0));
    const auto signature = std::find_if(companions.begin(), companions.end(), [](const TCompanionVerdict& v) {
        return v.Kind == TCompanionVerdict::Signature;
    });
    // The changed lists name Data.bin, so for data.bin they have nothing to say, not even that
    // their signature is bad.
    QCOMPARE(signature != companions.end(), names.contains("data.bin") && kind != TKind::NoSignature);
    if (signature != companions.end()) {
        QCOMPARE(signature->Proven, kind == TKind::Trusted);
        QVERIFY2(signature->Note.startsWith(prefix), qPrintable(signature->Note));
        QCOMPARE(companions.front().Kind, TCompanionVerdict::Signature);
        // The order is fixed, signature first and digest next. A list with another file's
        // signature thus shows both: not proven, yet the digest matches.
        QCOMPARE(companions.at(1).Kind, TCompanionVerdict::Matches);
    }
    QVERIFY(finder.Verdicts(Hashed(work.FileList.at(1), 1)).empty());

    // True for the two joined messages.
    if (names.isEmpty()) {
        // Nothing read: one message, no line in the report.
        QVERIFY(lines.isEmpty());
        QCOMPARE(ended.first().first().toStringList().size(), 1);
        return;
    }
    // The two lines read below must exist: at() on a shorter list would abort the program.
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.at(0), CheckListHeader(list));
    QVERIFY2(lines.at(1).contains(prefix), qPrintable(lines.at(1)));
    QCOMPARE(marked.contains(1), kind != TKind::Trusted);
}

// Uses gpgv as the yardstick for CheckListSignature, on real lists and on a copy of each with one
// byte changed. Skips where there is nothing to compare.
void TestSignature::aptLists() {
    // apt's lists are clearsigned by the archive's keys: the verdict agrees with gpgv's, and one
    // byte changed makes both say BAD. Copies are checked, the system's files only read.
    const QString keyring = QStringLiteral("/usr/share/keyrings/debian-archive-keyring.gpg");
    const QStringList lists =
        QDir(QStringLiteral("/var/lib/apt/lists")).entryList({QStringLiteral("*_InRelease")}, QDir::Files);
    if (lists.isEmpty() || !QFile::exists(keyring))
        QSKIP("no InRelease file or no Debian archive keyring here");
    const QString folder = Dir_.filePath(QStringLiteral("apt"));
    QDir().mkpath(folder);
    for (const QString& name : lists) {
        const QByteArray original = ReadAll(QStringLiteral("/var/lib/apt/lists/") + name);
        QByteArray changed = original;
        const qsizetype at = changed.indexOf("\nOrigin: ");
        // The byte to change must lie in the signed text, so the header has to be found.
        QVERIFY(at > 0);
        // The text searched for is 9 characters long, so at + 9 is the value's first letter and at
        // + 10 its second: Debian becomes DEbian. An E already there becomes F, so the byte
        // differs in either case.
        changed[at + 10] = changed[at + 10] == 'E' ? 'F' : 'E';
        for (const auto& [file, bytes] : {std::pair{folder + u'/' + name, original},
                                          std::pair{folder + QStringLiteral("/changed-") + name, changed}}) {
            Write(file, bytes);
            int exitCode = -1;
            // --status-fd 1 sends the machine-readable status to standard output, which is what
            // Run returns. Passing exitCode keeps the expected failure of the changed copy from
            // being logged as a warning.
            const QByteArray status = Run(QStringLiteral("gpgv"),
                                          {QStringLiteral("--homedir"), Other_, QStringLiteral("--status-fd"),
                                           QStringLiteral("1"), QStringLiteral("--keyring"), keyring, file},
                                          {}, {}, &exitCode);
            // Both signs are needed. A GOODSIG line with a nonzero exit counts as neither good
            // nor, without BADSIG, bad, and then the verdict may be neither Trusted nor Bad.
            const bool good = exitCode == 0 && status.contains("[GNUPG:] GOODSIG ");
            const bool bad = status.contains("[GNUPG:] BADSIG ");
            TSignatureKeys keys;
            keys.Keyrings = {keyring};
            const TSignedList checked = CheckListSignature(file, keys);
            qInfo("%s: gpgv %s, Tavrin %d", qPrintable(QFileInfo(file).fileName()),
                  good  ? "good"
                  : bad ? "BAD"
                        : "other",
                  int(checked.Verdict.Kind));
            QCOMPARE(checked.Verdict.Kind == TKind::Trusted, good);
            QCOMPARE(checked.Verdict.Kind == TKind::Bad, bad);
            // Holds gpgv itself to the set-up: BAD for the changed copy and not for the original.
            QCOMPARE(bad, bytes != original);
            // The signed text is handed out even when the signature is bad.
            QVERIFY(checked.HasText && checked.Text.contains("SHA256:"));
        }
    }
}

// Without a GUI there is no need for a display, but there is still an application object for the
// event loop that verdicts() waits in.
QTEST_GUILESS_MAIN(TestSignature)
#include "tst_signature.moc"
