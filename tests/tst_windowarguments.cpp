// The window program's command line: paths, --help, --version, and -- before paths that look like
// options.

#include "app/WindowArguments.h"
#include "platform/PathCodec.h"

#include <QTest>

#include <vector>

using namespace tavrin;

// Feeds argument vectors to ReadWindowArguments and checks the action, paths and flags it returns;
// read() is driven by a table, audit() by direct calls.
class TestWindowArguments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_data();
    void read();
    void audit();
};

// Arguments and expected paths are kept as bytes, since a command line need not be valid UTF-8.
void TestWindowArguments::read_data() {
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QList<QByteArray>>("paths");
    QTest::addColumn<bool>("check");
    using A = TWindowArguments;
    using L = QList<QByteArray>;
    QTest::newRow("none") << L{} << int(A::Run) << L{} << false;
    // A lone "-" counts as a path, not as an option.
    QTest::newRow("paths") << L{"/a b", "rel", "-"} << int(A::Run) << L{"/a b", "rel", "-"} << false;
    QTest::newRow("not UTF-8") << L{"caf\xe9"} << int(A::Run) << L{"caf\xe9"} << false;
    QTest::newRow("--help") << L{"--help"} << int(A::Help) << L{} << false;
    // Options are recognised after paths too, and the path already seen is not reported along with
    // Help.
    QTest::newRow("-h after a path") << L{"/a", "-h"} << int(A::Help) << L{} << false;
    QTest::newRow("--version") << L{"--version"} << int(A::Version) << L{} << false;
    // Only the exact spelling is accepted, not a longer word that begins with it.
    QTest::newRow("unknown option") << L{"--helpx"} << int(A::Usage) << L{} << false;
    QTest::newRow("Qt's own option") << L{"-platform", "xcb"} << int(A::Usage) << L{} << false;
    // After "--" everything is a path, a second "--" too.
    QTest::newRow("file named --help") << L{"--", "--help"} << int(A::Run) << L{"--help"} << false;
    QTest::newRow("--check") << L{"--check", "SHA256SUMS", "b.md5"} << int(A::Run) << L{"SHA256SUMS", "b.md5"}
                             << true;
    // The first -c turns checking on for the whole line, wherever it stands; the one after "--" is
    // a file name.
    QTest::newRow("-c after a file, one after --")
        << L{"a.sfv", "-c", "--", "-c"} << int(A::Run) << L{"a.sfv", "-c"} << true;
    // Only the first "--" is dropped.
    QTest::newRow("after --") << L{"/a", "--", "--version", "--", "-h"} << int(A::Run)
                              << L{"/a", "--version", "--", "-h"} << false;
}

void TestWindowArguments::read() {
    QFETCH(QList<QByteArray>, args);
    QFETCH(int, action);
    QFETCH(QList<QByteArray>, paths);
    QFETCH(bool, check);
    // Holds borrowed pointers into `args`, which outlives the call.
    std::vector<const char*> argv{"tavrin"};
    for (const QByteArray& a : args)
        argv.push_back(a.constData());
    // Ends the array with a null pointer as main's argv does; the count passed below leaves it
    // out.
    argv.push_back(nullptr);
    const TWindowArguments got = ReadWindowArguments(static_cast<int>(argv.size() - 1), argv.data());
    QCOMPARE(int(got.Action), action);
    QStringList expected;
    for (const QByteArray& p : paths)
        expected << PathFromBytes(p);
    QCOMPARE(got.Paths, expected);
    QCOMPARE(got.Check, check);
    if (got.Action == TWindowArguments::Help)
        QVERIFY(got.Text.contains("Usage: tavrin [--] [PATH...]\n") && got.Text.contains("tavrin-cli"));
    // A usage error is one line and where to look, as coreutils says it.
    if (got.Action == TWindowArguments::Usage)
        QVERIFY(got.Text.count('\n') == 2 &&
                got.Text.endsWith("Try 'tavrin --help' for more information.\n"));
}

// --audit MANIFEST takes its manifest even when it starts with a dash, and at most one folder.
void TestWindowArguments::audit() {
    // Takes the vector by value so that the program name can be put in front. No null pointer
    // follows here, so the count alone bounds the array.
    const auto read = [](std::vector<const char*> argv) {
        argv.insert(argv.begin(), "tavrin");
        return ReadWindowArguments(static_cast<int>(argv.size()), argv.data());
    };
    TWindowArguments got = read({"--audit", "-m.json", "/photos"});
    QCOMPARE(int(got.Action), int(TWindowArguments::Run));
    QCOMPARE(got.Audit, u"-m.json"_qs);
    QCOMPARE(got.Paths, QStringList{u"/photos"_qs});
    // The folder may be left out, and then no path is reported.
    got = read({"--audit", "m.json"});
    QCOMPARE(got.Audit, u"m.json"_qs);
    QVERIFY(got.Paths.isEmpty());
    // Three ways to misuse the option: no manifest, a second folder, and --check given together
    // with --audit.
    QCOMPARE(int(read({"--audit"}).Action), int(TWindowArguments::Usage));
    QCOMPARE(int(read({"--audit", "m.json", "/a", "/b"}).Action), int(TWindowArguments::Usage));
    QCOMPARE(int(read({"-c", "--audit", "m.json"}).Action), int(TWindowArguments::Usage));
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestWindowArguments)
#include "tst_windowarguments.moc"
