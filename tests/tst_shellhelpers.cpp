/*
 * Table-driven checks of the shell helpers: where launchers are kept, when a 32-bit process runs
 * on a 64-bit kernel, how an Exec line splits into arguments, and which program a .desktop file
 * starts. Qt Test calls a _data method first, then runs the method of the same name once per row,
 * which fetches the columns by their names and compares the helper's result. The launcher tests
 * write real files into a temporary folder; the others work on plain values.
 */
#include "tests/TestSupport.h"
#include "utils/ShellHelpers.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tavrin;
using namespace tavrin::test;

class TestShellHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendToFolder();
    void splitExecLine_data();
    void splitExecLine();
    void resolveShortcut_data();
    void resolveShortcut();
    void wow64_data();
    void wow64();
};

void TestShellHelpers::sendToFolder() {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/x/data/");
    // The variable is joined as given: its trailing slash stays and /applications follows, hence
    // the double slash.
    QCOMPARE(SendToFolder(), u"/x/data//applications"_qs);
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(SendToFolder(), qEnvironmentVariable("HOME") + u"/.local/share/applications"_qs);
    qputenv("XDG_DATA_HOME", saved);
}

void TestShellHelpers::wow64_data() {
    QTest::addColumn<int>("pointerBytes");
    QTest::addColumn<QByteArray>("machine");
    QTest::addColumn<bool>("wow64");
    QTest::newRow("64-bit build") << 8 << QByteArray("x86_64") << false;
    QTest::newRow("32-bit build, 64-bit kernel") << 4 << QByteArray("x86_64") << true;
    QTest::newRow("32-bit build, 32-bit kernel") << 4 << QByteArray("i686") << false;
    // Four-byte pointers alone are not enough: the machine must be x86_64, so another 64-bit
    // kernel still gives false.
    QTest::newRow("32-bit build, other kernel") << 4 << QByteArray("aarch64") << false;
}

void TestShellHelpers::wow64() {
    QFETCH(int, pointerBytes);
    QFETCH(QByteArray, machine);
    QFETCH(bool, wow64);
    QCOMPARE(IsWow64(static_cast<std::size_t>(pointerBytes), machine.constData()), wow64);
}

void TestShellHelpers::splitExecLine_data() {
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("plain") << u"tavrin %F"_qs << QStringList{u"tavrin"_qs, u"%F"_qs};
    QTest::newRow("quoted with spaces")
        << u"\"/opt/my apps/tavrin\" %F"_qs << QStringList{u"/opt/my apps/tavrin"_qs, u"%F"_qs};
    // Inside quotes a backslash gives way to the character after it, so this is one argument, and
    // $HOME stays as text.
    QTest::newRow("escapes in quotes")
        << u"\"/a/\\\"q\\\" \\$HOME \\\\ \\`x\\`\""_qs << QStringList{u"/a/\"q\" $HOME \\ `x`"_qs};
    QTest::newRow("several blanks") << u"  a   b  "_qs << QStringList{u"a"_qs, u"b"_qs};
    // A quote left open yields an empty list, not the part read so far.
    QTest::newRow("unterminated quote") << u"\"/a b"_qs << QStringList();
}

void TestShellHelpers::splitExecLine() {
    QFETCH(QString, exec);
    QFETCH(QStringList, args);
    QCOMPARE(SplitExecLine(exec), args);
}

void TestShellHelpers::resolveShortcut_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("program");
    QTest::newRow("launcher") << QByteArray(
                                     "[Desktop Entry]\nType=Application\nName=x\nExec=/usr/bin/tavrin %F\n")
                              << u"/usr/bin/tavrin"_qs;
    // As written in the file: string escapes first (\\\\ is one backslash), then the quoting.
    QTest::newRow("awkward path")
        << QByteArray("[Desktop Entry]\nExec=\"/home/u/a b/\\\\$x\\\\\\\\y\\\\\"q 100%%/tavrin\" %F\n")
        << u"/home/u/a b/$x\\y\"q 100%/tavrin"_qs;
    // Exec counts under [Desktop Entry]; an action's Exec must not be taken for the launcher's
    // own.
    QTest::newRow("exec in another group only")
        << QByteArray("[Desktop Entry]\nName=x\n[Desktop Action a]\nExec=/bin/other\n") << QString();
    QTest::newRow("not a launcher") << QByteArray("just text\n\x01\x02") << QString();
    QTest::newRow("no final newline") << QByteArray("[Desktop Entry]\nExec=/bin/t") << u"/bin/t"_qs;
    // The key must match whole, while blanks around the equals sign are dropped.
    QTest::newRow("ExecX is not Exec")
        << QByteArray("[Desktop Entry]\nExecX=/bin/no\nExec = /bin/yes\n") << u"/bin/yes"_qs;
}

void TestShellHelpers::resolveShortcut() {
    QFETCH(QByteArray, content);
    QFETCH(QString, program);
    QTemporaryDir dir;
    const QString path = Write(dir.filePath(u"l.desktop"_qs), content);
    QCOMPARE(ResolveShortcut(path), program);
    // A missing file gives the same empty result as a file without a usable Exec.
    QCOMPARE(ResolveShortcut(dir.filePath(u"missing.desktop"_qs)), QString());
}

QTEST_GUILESS_MAIN(TestShellHelpers)
#include "tst_shellhelpers.moc"
