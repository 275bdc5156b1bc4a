// The context-menu extension: what registering writes and unregistering takes back, the
// registration record, the walk below the data folder, loading the library, and the root helper's
// checks and exit statuses.

#include "platform/registration/DataTree.h"
#include "platform/registration/ExtensionCall.h"
#include "platform/registration/ExtensionRecord.h"
#include "tests/NautilusSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <functional>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavrin;

namespace {

// Every entry under a folder with its kind, mode and bytes, to compare trees exactly.
QMap<QString, QByteArray> Snapshot(const QString& root) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QByteArray entry = QByteArray::number(st.st_mode, 8);
        if (S_ISREG(st.st_mode)) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            entry += ':' + f.readAll();
        }
        tree.insert(path.mid(root.size()), entry);
    }
    return tree;
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Put(const QString& path, const QByteArray& data) {
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The second user of the machine, in the group that may change the stand-in data folder.
constexpr uid_t kSecondUser = 65534;

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// Moves the entry at `path` to `elsewhere` and puts a link to it in its place, as someone able to
// change the folder holding it would, the link theirs (when we may give it away).
void SwapForLink(const QString& path, const QString& elsewhere) {
    QVERIFY(::rename(Native(path).constData(), Native(elsewhere).constData()) == 0);
    QVERIFY(::symlink(Native(elsewhere).constData(), Native(path).constData()) == 0);
    if (::geteuid() == 0)
        QVERIFY(::lchown(Native(path).constData(), kSecondUser, kSecondUser) == 0);
}

// What the second user plants in the data folder open at `dataFd`: a process of theirs makes the
// missing folders on the way to `rel`, then at `rel` a link to `target`, or a folder of their own
// when `target` is empty.
void PlantAsSecondUser(int dataFd, const QByteArray& rel, const QByteArray& target) {
    std::vector<QByteArray> steps;
    for (qsizetype at = rel.indexOf('/'); at >= 0; at = rel.indexOf('/', at + 1))
        steps.push_back(rel.left(at));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const gid_t group = kSecondUser;
        if (::setgroups(1, &group) != 0 || ::setgid(kSecondUser) != 0 || ::setuid(kSecondUser) != 0)
            ::_exit(2);
        for (const QByteArray& step : steps)
            if (::mkdirat(dataFd, step.constData(), 0755) != 0 && errno != EEXIST)
                ::_exit(3);
        const int made = target.isEmpty() ? ::mkdirat(dataFd, rel.constData(), 0755)
                                          : ::symlinkat(target.constData(), dataFd, rel.constData());
        ::_exit(made == 0 ? 0 : 4);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the second user could not plant");
}

std::int32_t Call(int index) {
    bool failed = false;
    QString reason;
    const std::int32_t r = CallLibraryExport(QStringLiteral(ORVEL_EXT), index, failed, reason);
    if (failed)
        qWarning("load failed: %s", qPrintable(reason));
    return r;
}

} // namespace

class TestExtension : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void firstXdgFolder_data();
    void firstXdgFolder();
    void machineDataFolder_data();
    void machineDataFolder();
    void machineDataFolderSkipsFoldersOthersCanChange();
    void roundTripLeavesTheTreeAsItWas_data();
    void roundTripLeavesTheTreeAsItWas();
    void actionsRunOrvelSend();
    void nautilusMenuItem_data();
    void nautilusMenuItem();
    void failedRegistrationChangesNothing_data();
    void failedRegistrationChangesNothing();
    void registrationRecord();
    void loadingTheLibrary();
    void elevatedOutcome_data();
    void elevatedOutcome();
    void helperChecksItsArguments_data();
    void helperChecksItsArguments();
    void helperWithoutTheLibrary();
    void dataTreeRefusesPlantedFolders_data();
    void dataTreeRefusesPlantedFolders();
    void dataTreeNeverGoesThroughALinkAtAFile();
    void registerRefusesWhatASecondUserPlanted_data();
    void registerRefusesWhatASecondUserPlanted();
    void unregisterRefusesSwappedFolders_data();
    void unregisterRefusesSwappedFolders();
    void unregisterLeavesWhatItDidNotWrite_data();
    void unregisterLeavesWhatItDidNotWrite();
    void polkitAction();

private:
    QString Data() const { return Root_->filePath(QStringLiteral("data")); }
    // The registering tests stand Data() in for the machine-wide folder, which the system takes
    // only from root. As another user it takes its own, which no test may touch.
    bool OwnMachineFolder() const { return QString::fromStdString(MachineDataFolder()) == Data(); }
    QString Outside() const { return Root_->filePath(QStringLiteral("outside")); }
    // Runs the root helper on Data(); its exit status, and what it said on standard error.
    int Helper(const QString& verb, QByteArray& said) const;
    std::unique_ptr<QTemporaryDir> Root_;
};

void TestExtension::init() {
    Root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(Root_->isValid());
    QVERIFY(QDir().mkpath(Data()));
    // The library reads the first entry; the others must not matter.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(Data() + u"/:/usr/share"_qs));
}

void TestExtension::firstXdgFolder_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("first");
    QTest::newRow("unset") << QByteArray() << u"/fallback"_qs;
    QTest::newRow("empty") << QByteArray("") << u"/fallback"_qs;
    QTest::newRow("first") << QByteArray("/a:/b") << u"/a"_qs;
    QTest::newRow("trailing slashes") << QByteArray("/a//:/b") << u"/a"_qs;
    QTest::newRow("relative skipped") << QByteArray("rel::/b/") << u"/b"_qs;
    QTest::newRow("root") << QByteArray("/") << u"/"_qs;
}

void TestExtension::firstXdgFolder() {
    QFETCH(QByteArray, list);
    QFETCH(QString, first);
    const std::string got = FirstXdgFolder(list.isNull() ? nullptr : list.constData(), "/fallback");
    QCOMPARE(QString::fromStdString(got), first);
}

void TestExtension::machineDataFolder_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QStringList>("rootOwned");
    QTest::addColumn<QString>("chosen");
    const QString local = u"/usr/local/share"_qs;
    QTest::newRow("unset") << QByteArray() << QStringList() << local;
    QTest::newRow("empty") << QByteArray("") << QStringList() << local;
    // A user's flatpak exports come first in many sessions: never there, and /usr/local/share
    // wins over an earlier folder of root's when it is listed.
    QTest::newRow("user's export folder first")
        << QByteArray("/home/ann/.local/share/flatpak/exports/share:/var/lib/flatpak/exports/share:"
                      "/usr/local/share/:/usr/share")
        << QStringList{u"/var/lib/flatpak/exports/share"_qs, u"/usr/share"_qs} << local;
    QTest::newRow("first folder root owns")
        << QByteArray("/home/ann/share:rel:/opt/share//:/usr/share")
        << QStringList{u"/opt/share"_qs, u"/usr/share"_qs} << u"/opt/share"_qs;
    // The packages' own folder is never written into.
    QTest::newRow("only the packages' folder")
        << QByteArray("/home/ann/share:/usr/share") << QStringList{u"/usr/share"_qs} << local;
    QTest::newRow("nothing root owns") << QByteArray("/home/ann/share") << QStringList() << local;
}

void TestExtension::machineDataFolder() {
    QFETCH(QByteArray, list);
    QFETCH(QStringList, rootOwned);
    QFETCH(QString, chosen);
    QStringList asked;
    const std::string got =
        ChooseMachineDataFolder(list.isNull() ? nullptr : list.constData(), [&](const std::string& folder) {
            asked.append(QString::fromStdString(folder));
            return rootOwned.contains(QString::fromStdString(folder));
        });
    QCOMPARE(QString::fromStdString(got), chosen);
    QVERIFY2(!asked.contains(u"/usr/share"_qs), qPrintable(asked.join(u' ')));
}

void TestExtension::machineDataFolderSkipsFoldersOthersCanChange() {
    if (::geteuid() != 0)
        QSKIP("needs root, to hand a folder to another user");
    const QString user = Root_->filePath(u"user"_qs), open = Root_->filePath(u"open"_qs);
    for (const QString& f : {user, open})
        QVERIFY(QDir().mkpath(f));
    QVERIFY(::chown(QFile::encodeName(user).constData(), 65534, 65534) == 0);
    QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
    qputenv("XDG_DATA_DIRS", QFile::encodeName(user + u':' + open + u":/nonexistent:"_qs + Data()));
    QCOMPARE(QString::fromStdString(MachineDataFolder()), Data());
}

void TestExtension::roundTripLeavesTheTreeAsItWas_data() {
    QTest::addColumn<bool>("populated");
    QTest::newRow("empty folders") << false;
    QTest::newRow("folders and other entries already there") << true;
}

void TestExtension::roundTripLeavesTheTreeAsItWas() {
    if (!OwnMachineFolder())
        QSKIP("registers machine-wide: runs as root only");
    QFETCH(bool, populated);
    if (populated) {
        Put(Data() + u"/kio/servicemenus/other.desktop"_qs, "[Desktop Entry]\n");
        QVERIFY(QDir().mkpath(Data() + u"/nemo/actions"_qs));
        Put(Data() + u"/Thunar/sendto/other.desktop"_qs, "[Desktop Entry]\n");
    }
    const auto before = Snapshot(Root_->path());
    QCOMPARE(Call(1), 0);
    QVERIFY(IsExtensionRegistered(MachineDataFolder()));
    QCOMPARE(QString::fromStdString(ReadRegistrationRecord(MachineDataFolder())), QStringLiteral(ORVEL_EXT));
    // Registering again changes nothing, and the first registration's notes on the folders it
    // created survive it.
    const auto registered = Snapshot(Root_->path());
    QCOMPARE(Call(1), 0);
    QCOMPARE(Snapshot(Root_->path()), registered);
    QCOMPARE(Call(0), 0);
    QVERIFY(!IsExtensionRegistered(MachineDataFolder()));
    QCOMPARE(Snapshot(Root_->path()), before);
    QCOMPARE(Call(0), 0); // nothing left to remove is no failure
}

void TestExtension::actionsRunOrvelSend() {
    if (!OwnMachineFolder())
        QSKIP("registers machine-wide: runs as root only");
    QCOMPARE(Call(1), 0);
    const QString sender = QFileInfo(QStringLiteral(ORVEL_EXT)).absolutePath() + u"/orvel-send"_qs;
    // URIs where the file manager passes them as arguments or quotes them, paths where it quotes
    // only those.
    const std::pair<QString, QString> actions[] = {
        {u"/kio/servicemenus/tavrin-orvel.desktop"_qs, u"%U"_qs},
        {u"/nemo/actions/tavrin-orvel.nemo_action"_qs, u"%U"_qs},
        {u"/file-manager/actions/tavrin-orvel.desktop"_qs, u"%F"_qs},
        {u"/Thunar/sendto/tavrin-orvel.desktop"_qs, u"%U"_qs}};
    // Named with a verb in English, the program's own words for Chinese sessions.
    for (const auto& [file, token] : actions) {
        const QString entry = QString::fromUtf8(Read(Data() + file));
        QVERIFY2(entry.contains(u"\nName=Compute Checksums with Tavrin\n"_qs), qPrintable(file));
        QVERIFY2(entry.contains(u"\nName[zh_CN]=计算Hash值 (Tavrin)\n"_qs), qPrintable(file));
    }
    // GNOME Files' provider runs the orvel-send fixed when it was written.
    QVERIFY(QString::fromUtf8(Read(Data() + u"/nautilus-python/extensions/tavrin-orvel.py"_qs))
                .contains(u"\nSENDER = \""_qs + sender + u"\"\n"_qs));
    for (const auto& [file, token] : actions)
        QVERIFY2(QString::fromUtf8(Read(Data() + file))
                     .contains(u"Exec=\""_qs + sender + u"\" "_qs + token + u'\n'),
                 qPrintable(file));
    // Thunar's entry is an application launcher and must read as one.
    const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_qs);
    if (!validate.isEmpty()) {
        QProcess p;
        p.start(validate, {Data() + u"/Thunar/sendto/tavrin-orvel.desktop"_qs});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        QCOMPARE(p.exitCode(), 0);
    }
    // KDE runs service menus that are not in the system folders only when they are executable.
    QVERIFY(QFileInfo(Data() + u"/kio/servicemenus/tavrin-orvel.desktop"_qs).isExecutable());
    QCOMPARE(Call(0), 0);
}

void TestExtension::nautilusMenuItem_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QStringList>("uris");
    QTest::addColumn<QString>("label"); // empty: no item
    const QStringList local = {u"file:///tmp/a%20b"_qs, u"trash:///c"_qs};
    QTest::newRow("English") << QByteArray("en_US.UTF-8") << local << u"Compute Checksums with Tavrin"_qs;
    QTest::newRow("C") << QByteArray("C.UTF-8") << local << u"Compute Checksums with Tavrin"_qs;
    QTest::newRow("Chinese") << QByteArray("zh_CN.UTF-8") << local << u"计算Hash值 (Tavrin)"_qs;
    QTest::newRow("Chinese of Taiwan")
        << QByteArray("zh_TW.UTF-8") << local << u"Compute Checksums with Tavrin"_qs;
    // Nothing on the local disk, nothing to hash.
    QTest::newRow("only remote") << QByteArray("C.UTF-8") << QStringList{u"sftp://h/x"_qs, u"trash:///c"_qs}
                                 << QString();
}

void TestExtension::nautilusMenuItem() {
    if (!OwnMachineFolder())
        QSKIP("registers machine-wide: runs as root only");
    const QString python = tavrin::test::NautilusPython();
    if (python.isEmpty())
        QSKIP("python3-nautilus is not installed");
    QFETCH(QByteArray, locale);
    QFETCH(QStringList, uris);
    QFETCH(QString, label);
    QCOMPARE(Call(1), 0);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"LANGUAGE"_qs);
    env.insert(u"LC_ALL"_qs, QString::fromLatin1(locale));
    p.setProcessEnvironment(env);
    p.start(python, QStringList{tavrin::test::NautilusHarness(),
                                Data() + u"/nautilus-python/extensions/tavrin-orvel.py"_qs, u"show"_qs} +
                        uris);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), label);
    QCOMPARE(Call(0), 0);
}

void TestExtension::failedRegistrationChangesNothing_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    // Something in the way early and late in the registration: a file where a folder must go, a
    // folder where a file must go.
    QTest::newRow("file in the way of the first folder") << u"data/kio"_qs << QByteArray("x");
    QTest::newRow("file in the way of the record") << u"data/orvel"_qs << QByteArray("x");
    QTest::newRow("folder in the way of the last action")
        << u"data/Thunar/sendto/tavrin-orvel.desktop/x"_qs << QByteArray("x");
}

void TestExtension::failedRegistrationChangesNothing() {
    if (!OwnMachineFolder())
        QSKIP("registers machine-wide: runs as root only");
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    Put(Root_->filePath(file), content);
    const auto before = Snapshot(Root_->path());
    QCOMPARE(Call(1), 1);
    QCOMPARE(Snapshot(Root_->path()), before);
    QVERIFY(!IsExtensionRegistered(MachineDataFolder()));
}

void TestExtension::registrationRecord() {
    const std::string data = QFile::encodeName(Data()).toStdString();
    const QString record = QString::fromStdString(RegistrationRecordPath(data));
    QVERIFY(record.endsWith(u"/orvel/CLSID/{768D2A83-3606-4075-BC6C-65362F437B13}/InprocServer32"_qs));
    QVERIFY(!IsExtensionRegistered(data)); // no record
    Put(record, QFile::encodeName(Root_->filePath(u"gone.so"_qs)));
    QVERIFY(!IsExtensionRegistered(data)); // names a file that does not exist
    Put(record, QFile::encodeName(Data()));
    QVERIFY(!IsExtensionRegistered(data)); // names a folder
    Put(record, QByteArray(QFile::encodeName(QStringLiteral(ORVEL_EXT))).append('\0').append("x"));
    QVERIFY(!IsExtensionRegistered(data)); // not one path
    Put(record, QFile::encodeName(QStringLiteral(ORVEL_EXT)));
    QVERIFY(IsExtensionRegistered(data));
    QFile::remove(record);
    QVERIFY(QDir().mkpath(record));
    QVERIFY(!IsExtensionRegistered(data)); // the record is a folder
}

void TestExtension::loadingTheLibrary() {
    bool failed = false;
    QString reason;
    QCOMPARE(CallLibraryExport(Root_->filePath(u"OrvelExt64.so"_qs), 1, failed, reason), -1);
    QVERIFY(failed);
    QVERIFY2(reason.contains(u"No such file or directory"_qs), qPrintable(reason));
    // A library that loads but lacks the export: -1 and no reason.
    QCOMPARE(CallLibraryExport(QStringLiteral(FAKE_EXT_NO_EXPORTS), 1, failed, reason), -1);
    QVERIFY(!failed);
    qputenv("FAKE_EXT_RESULT", "-2147024891"); // E_ACCESSDENIED
    QCOMPARE(CallLibraryExport(QStringLiteral(FAKE_EXT), 1, failed, reason), std::int32_t(-2147024891));
    QCOMPARE(CallLibraryExport(QStringLiteral(FAKE_EXT), 0, failed, reason), std::int32_t(-2147024891));
    QVERIFY(!failed);
}

void TestExtension::elevatedOutcome_data() {
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    using O = TElevatedOutcome;
    QTest::newRow("pkexec missing") << false << false << -1 << QByteArray() << int(O::NotRun) << -1;
    QTest::newRow("declined") << true << false << 126 << QByteArray() << int(O::NotRun) << -1;
    QTest::newRow("not authorised") << true << false << 127 << QByteArray() << int(O::NotRun) << -1;
    QTest::newRow("done") << true << false << 0 << QByteArray() << int(O::Result) << 0;
    QTest::newRow("failed") << true << false << 1 << QByteArray() << int(O::Result) << 1;
    QTest::newRow("other result") << true << false << 2 << QByteArray("-2147024891") << int(O::Result)
                                  << -2147024891;
    QTest::newRow("other result unreadable") << true << false << 2 << QByteArray("1") << int(O::Result) << -1;
    QTest::newRow("load failed") << true << false << 3 << QByteArray("x.so: cannot open\n")
                                 << int(O::LoadFailed) << -1;
    QTest::newRow("no export") << true << false << 4 << QByteArray() << int(O::Result) << -1;
    QTest::newRow("usage") << true << false << 5 << QByteArray() << int(O::Result) << 1;
    QTest::newRow("helper crashed") << true << true << 11 << QByteArray() << int(O::Result) << 1;
}

void TestExtension::elevatedOutcome() {
    QFETCH(bool, started);
    QFETCH(bool, crashed);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(int, kind);
    QFETCH(int, value);
    const TElevatedOutcome o = ElevatedOutcome(started, crashed, exitCode, output);
    QCOMPARE(int(o.Kind), kind);
    QCOMPARE(o.Value, value);
    if (o.Kind == TElevatedOutcome::LoadFailed)
        QCOMPARE(o.Text, u"x.so: cannot open"_qs);
    // A refusal comes with the helper's reason from its standard error; nothing else does.
    const TElevatedOutcome said =
        ElevatedOutcome(started, crashed, exitCode, output, "orvel-register: refused\n");
    QCOMPARE(said.Text, o.Kind == TElevatedOutcome::Result && o.Value == 1 && exitCode == 1
                            ? u"orvel-register: refused"_qs
                            : o.Text);
}

void TestExtension::helperChecksItsArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no arguments") << QStringList() << 5;
    QTest::newRow("unknown verb") << QStringList({u"list"_qs, u"@data"_qs}) << 5;
    QTest::newRow("extra argument") << QStringList({u"register"_qs, u"@data"_qs, u"@data"_qs}) << 5;
    QTest::newRow("relative folder") << QStringList({u"register"_qs, u"data"_qs}) << 1;
    QTest::newRow("dot-dot") << QStringList({u"register"_qs, u"@data/../data"_qs}) << 1;
    QTest::newRow("writable by others") << QStringList({u"register"_qs, u"@open"_qs}) << 1;
    QTest::newRow("inside a folder writable by others")
        << QStringList({u"register"_qs, u"@open/data"_qs}) << 1;
    QTest::newRow("missing folder") << QStringList({u"register"_qs, u"@none"_qs}) << 1;
    // A link is refused wherever it stands: its owner could point it elsewhere after the check.
    QTest::newRow("link to the folder") << QStringList({u"register"_qs, u"@link-to-data"_qs}) << 1;
    QTest::newRow("link on the way") << QStringList({u"register"_qs, u"@link-to-root/data"_qs}) << 1;
    QTest::newRow("register") << QStringList({u"register"_qs, u"@data/"_qs}) << 0;
}

void TestExtension::helperChecksItsArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    if (exitCode == 0 && !OwnMachineFolder())
        QSKIP("registers machine-wide: runs as root only");
    QDir().mkpath(Root_->filePath(u"open/data"_qs));
    QFile::setPermissions(Root_->filePath(u"open"_qs), QFileDevice::Permissions(0x7777));
    QFile::link(Data(), Root_->filePath(u"link-to-data"_qs));
    QFile::link(Root_->path(), Root_->filePath(u"link-to-root"_qs));
    for (QString& a : arguments)
        a.replace(u"@"_qs, Root_->path() + u'/');
    QProcess helper;
    helper.start(QStringLiteral(ORVEL_REGISTER), arguments);
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), exitCode);
    // Only the accepted call registered, and where it was told to.
    QCOMPARE(IsExtensionRegistered(QFile::encodeName(Data()).toStdString()), exitCode == 0);
    QVERIFY(!QFile::exists(Root_->filePath(u"open/orvel"_qs)) &&
            !QFile::exists(Root_->filePath(u"open/data/orvel"_qs)));
    if (exitCode == 0)
        QCOMPARE(Call(0), 0);
}

void TestExtension::helperWithoutTheLibrary() {
    const QString helper = Root_->filePath(u"orvel-register"_qs);
    QVERIFY(QFile::copy(QStringLiteral(ORVEL_REGISTER), helper));
    QProcess p;
    p.start(helper, {u"register"_qs, Data()});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 3);
    const TElevatedOutcome o = ElevatedOutcome(true, false, p.exitCode(), p.readAllStandardOutput());
    QCOMPARE(o.Kind, TElevatedOutcome::LoadFailed);
    QVERIFY2(o.Text.contains(u"OrvelExt64.so"_qs) && o.Text.contains(u"No such file or directory"_qs),
             qPrintable(o.Text));
}

int TestExtension::Helper(const QString& verb, QByteArray& said) const {
    QProcess helper;
    helper.start(QStringLiteral(ORVEL_REGISTER), {verb, Data()});
    if (!helper.waitForFinished(60000) || helper.exitStatus() != QProcess::NormalExit)
        return -1;
    said = helper.readAllStandardError();
    return helper.exitCode();
}

void TestExtension::dataTreeRefusesPlantedFolders_data() {
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("link");
    QTest::newRow("link at the first folder") << u"a"_qs << true;
    QTest::newRow("link at a folder within") << u"a/b"_qs << true;
    QTest::newRow("folder of another user") << u"a/b"_qs << false;
}

void TestExtension::dataTreeRefusesPlantedFolders() {
    QFETCH(QString, planted);
    QFETCH(bool, link);
    Put(Data() + u"/a/b/file"_qs, "old");
    if (link)
        SwapForLink(Data() + u'/' + planted, Outside());
    else if (::geteuid() != 0)
        QSKIP("needs root, to hand a folder to another user");
    else
        QVERIFY(::chown(Native(Data() + u'/' + planted).constData(), kSecondUser, kSecondUser) == 0);
    const auto before = Snapshot(Root_->path());
    // Whoever runs it owns the stand-in; the second user's folder is foreign to them.
    TDataTree tree;
    QVERIFY(tree.Open(Native(Data()).toStdString()));
    std::string content;
    bool made = false;
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"check", [&] { return tree.Check("a/b"); }},
        {"read", [&] { return tree.ReadFile("a/b/file", content, 100); }},
        {"replace", [&] { return tree.ReplaceFile("a/b/file", "new", 0644); }},
        {"remove", [&] { return tree.RemoveFile("a/b/file"); }},
        {"make a folder", [&] { return tree.MakeFolder("a/b/c", made); }},
        {"remove a folder", [&] { return tree.RemoveFolder("a/b"); }}};
    for (const auto& [what, call] : calls) {
        QVERIFY2(!call(), what);
        QCOMPARE(tree.Error(), link ? ELOOP : EPERM);
        QVERIFY2(QString::fromStdString(tree.Failure()).startsWith(planted + u": "_qs),
                 tree.Failure().c_str());
    }
    QVERIFY(content.empty() && !made);
    QCOMPARE(Snapshot(Root_->path()), before);
}

void TestExtension::dataTreeNeverGoesThroughALinkAtAFile() {
    // A record swapped for a link while it is read: the read is refused, a write or removal takes
    // the link itself, never what it points to.
    Put(Outside(), "* * * * * root planted\n");
    const QString record = Data() + u"/record"_qs;
    QVERIFY(QFile::link(Outside(), record));
    TDataTree tree;
    QVERIFY(tree.Open(Native(Data()).toStdString()));
    std::string content;
    QVERIFY(!tree.ReadFile("record", content, 100));
    QCOMPARE(tree.Error(), ELOOP);
    QVERIFY(content.empty());
    QVERIFY(tree.ReplaceFile("record", "mine", 0644));
    QVERIFY(!QFileInfo(record).isSymLink());
    QCOMPARE(Read(record), QByteArray("mine"));
    QVERIFY(QFile::remove(record) && QFile::link(Outside(), record));
    QVERIFY(tree.RemoveFile("record"));
    QVERIFY(!QFileInfo::exists(record) && !QFileInfo(record).isSymLink());
    QCOMPARE(Read(Outside()), QByteArray("* * * * * root planted\n"));
    // Nor is a file with a name elsewhere read: a hard link to someone else's secret.
    QVERIFY(::link(Native(Outside()).constData(), Native(record).constData()) == 0);
    QVERIFY(!tree.ReadFile("record", content, 100));
    QCOMPARE(tree.Error(), EPERM);
    QVERIFY(content.empty());
    QVERIFY(tree.RemoveFile("record"));
    // Nothing written on the way: no temporary file left.
    QCOMPARE(QDir(Data()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestExtension::registerRefusesWhatASecondUserPlanted_data() {
    QTest::addColumn<QString>("rootsFolder"); // a group-writable folder of root's, made first
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("refused");
    const QString record = u"orvel/CLSID/"_qs + QLatin1String(kExtensionClsid);
    QTest::newRow("link at a file manager's folder") << QString() << u"nemo"_qs << true << u"nemo"_qs;
    QTest::newRow("link in a folder of root's")
        << u"kio"_qs << u"kio/servicemenus"_qs << true << u"kio/servicemenus"_qs;
    QTest::newRow("link in folders of their own") << QString() << record << true << u"orvel"_qs;
    QTest::newRow("folders of their own") << QString() << u"Thunar/sendto"_qs << false << u"Thunar"_qs;
}

void TestExtension::registerRefusesWhatASecondUserPlanted() {
    if (::geteuid() != 0)
        QSKIP("needs root, to stand in for Debian's root:staff 2775 data folder and its second user");
    QFETCH(QString, rootsFolder);
    QFETCH(QString, planted);
    QFETCH(bool, link);
    QFETCH(QString, refused);
    // The stand-in: the data folder is root's and its group's, the second user in that group.
    QVERIFY(QDir().mkpath(Outside()));
    for (const QString& folder : {Data(), rootsFolder.isEmpty() ? QString() : Data() + u'/' + rootsFolder}) {
        if (folder.isEmpty())
            continue;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chown(Native(folder).constData(), 0, kSecondUser) == 0);
        QVERIFY(::chmod(Native(folder).constData(), 02775) == 0);
    }
    const int dataFd = ::open(Native(Data()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(dataFd >= 0);
    PlantAsSecondUser(dataFd, Native(planted), link ? Native(Outside()) : QByteArray());
    ::close(dataFd);
    if (QTest::currentTestFailed())
        return;
    const auto before = Snapshot(Root_->path());
    QByteArray said;
    QCOMPARE(Helper(u"register"_qs, said), 1);
    // Nothing created, written or left behind anywhere, the planted folder and its target included.
    QCOMPARE(Snapshot(Root_->path()), before);
    QVERIFY(!IsExtensionRegistered(Native(Data()).toStdString()));
    QVERIFY2(said.startsWith("OrvelExt64: " + Native(refused) + ": ") && said.contains("refused"),
             said.constData());
}

void TestExtension::unregisterRefusesSwappedFolders_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("link"); // else handed to the second user
    QTest::newRow("record folder swapped for a link")
        << u"orvel/CLSID/"_qs + QLatin1String(kExtensionClsid) << true;
    QTest::newRow("action folder swapped for a link") << u"kio/servicemenus"_qs << true;
    QTest::newRow("action folder handed to the second user") << u"nemo"_qs << false;
}

void TestExtension::unregisterLeavesWhatItDidNotWrite_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"link", "hard link", "FIFO", "other content", "other owner", "record is a link"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestExtension::unregisterLeavesWhatItDidNotWrite() {
    // Something carrying one of our names that registering did not write there: unregistering
    // removes everything else and leaves it, and says so.
    if (!OwnMachineFolder() || ::geteuid() != 0)
        QSKIP("registers machine-wide: runs as root only");
    QFETCH(QString, kind);
    QCOMPARE(Call(1), 0);
    const bool record = kind == u"record is a link"_qs;
    const QString path = record ? QString::fromStdString(RegistrationRecordPath(MachineDataFolder()))
                                : Data() + u"/nemo/actions/tavrin-orvel.nemo_action"_qs;
    const QByteArray ours = Read(path);
    const QString outside = Outside();
    Put(outside, "someone else's\n");
    QVERIFY(QFile::remove(path));
    const QByteArray at = Native(path);
    if (kind == u"link"_qs || record)
        QCOMPARE(::symlink(Native(outside).constData(), at.constData()), 0);
    else if (kind == u"hard link"_qs)
        QCOMPARE(::link(Native(outside).constData(), at.constData()), 0);
    else if (kind == u"FIFO"_qs)
        QCOMPARE(::mkfifo(at.constData(), 0644), 0);
    else if (kind == u"other content"_qs)
        Put(path, ours + "Exec=/tmp/x\n");
    else {
        Put(path, ours);
        QCOMPARE(::chown(at.constData(), kSecondUser, kSecondUser), 0);
    }
    QCOMPARE(Call(0), 1);
    struct stat st {};
    QCOMPARE(::lstat(at.constData(), &st), 0); // left in place
    QCOMPARE(Read(outside), QByteArray("someone else's\n"));
    // The rest of what registering wrote is gone.
    QVERIFY(!QFile::exists(Data() + u"/kio/servicemenus/tavrin-orvel.desktop"_qs));
    QVERIFY(!QFile::exists(Data() + u"/Thunar/sendto/tavrin-orvel.desktop"_qs));
    QCOMPARE(QFile::exists(Data() + u"/nemo/actions/tavrin-orvel.nemo_action"_qs), !record);
    ::unlink(at.constData());
}

void TestExtension::unregisterRefusesSwappedFolders() {
    if (::geteuid() != 0)
        QSKIP("registers as root, through the helper");
    QFETCH(QString, folder);
    QFETCH(bool, link);
    QByteArray said;
    QCOMPARE(Helper(u"register"_qs, said), 0);
    // What unregistering would remove now also stands outside, where the link points.
    const QString path = Data() + u'/' + folder;
    if (link)
        SwapForLink(path, Outside());
    else
        QVERIFY(::chown(Native(path).constData(), kSecondUser, kSecondUser) == 0);
    const auto before = Snapshot(Root_->path());
    QCOMPARE(Helper(u"unregister"_qs, said), 1);
    // Refused before anything was removed, here or through the link.
    QCOMPARE(Snapshot(Root_->path()), before);
    QVERIFY2(said.startsWith("OrvelExt64: " + Native(folder) + ": ") && said.contains("refused"),
             said.constData());
}

void TestExtension::polkitAction() {
    // pkexec names the action by the helper's installed path; a malformed file is ignored.
    QFile file(QStringLiteral(POLKIT_POLICY));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString id, execPath;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"action"_qs)
            id = xml.attributes().value(u"id"_qs).toString();
        if (xml.name() == u"annotate"_qs &&
            xml.attributes().value(u"key"_qs) == u"org.freedesktop.policykit.exec.path"_qs)
            execPath = xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(id, u"org.tavrin.orvel-register"_qs);
    QCOMPARE(execPath, QStringLiteral(INSTALLED_HELPER));
}

QTEST_GUILESS_MAIN(TestExtension)
#include "tst_extension.moc"
