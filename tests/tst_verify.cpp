// The verifier the window and tavrin-cli --check share: what its sink is handed, in which order,
// and where names are taken.

#include "TestSupport.h"
#include "hashrun/RunState.h"
#include "verify/Verifier.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A verdict's fields kept for comparison after Verify has returned. The recorder and the expected
// table fill it by position, so the order of the fields matters.
struct TSeen {
    TVerdict::TKind Kind;
    QByteArray Name, Tried;
    int List, Line;
    unsigned Algorithms;
    int Error;
};

class TRecorder : public TVerifySink {
public:
    void Verdict(const TVerdict& v) override {
        Verdicts.append({v.Kind, v.Name.toByteArray(), v.Tried, v.List, v.Line, v.Algorithms, v.Error});
        // Compared after the append, so 1 cancels from within the first verdict. The default of -1
        // is no possible size and never cancels; with another value Task must be set.
        if (CancelAt == Verdicts.size())
            Task->Cancel();
    }
    void ListUnreadable(int list, int error) override {
        Problems.append({QByteArray("unreadable"), list, error});
    }
    void ListEmpty(int list) override { Problems.append({QByteArray("empty"), list, 0}); }
    void Malformed(int list, int line) override { Problems.append({QByteArray("malformed"), list, line}); }
    void ListTooLong(int list) override { Problems.append({QByteArray("too long"), list, 0}); }

    struct TProblem {
        QByteArray What;
        // Value depends on What: the errno for an unreadable list, the line number for a malformed
        // line, otherwise 0.
        int List, Value;
        // Lets QCOMPARE compare whole lists of problems, order included.
        bool operator==(const TProblem&) const = default;
    };
    QList<TSeen> Verdicts;
    QList<TProblem> Problems;
    qsizetype CancelAt = -1;
    TVerifyTask* Task = nullptr;
};

} // namespace

class TestVerify : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void verdictsInListOrder();
    void namesFromFolder();
    void cancelledByTheTask();

private:
    QTemporaryDir Dir_;
};

// Two lists, one of them in a sub-folder: every kind of verdict, each with its list, line, the
// path tried and the algorithms compared; the problems of each list by index.
void TestVerify::verdictsInListOrder() {
    const QString root = Dir_.path() + u"/order"_qs;
    QDir().mkpath(root + u"/sub"_qs);
    const QByteArray good = Pattern(5000), other = Pattern(70);
    Write(root + u"/sub/a"_qs, good);
    Write(root + u"/sub/b"_qs, other);
    const QByteArray sha = Digest(CALG_SHA_256, good).toLatin1(), md5 = Digest(CALG_MD5, other).toLatin1();
    Write(root + u"/sub/one.sums"_qs, sha + "  a\n" + "junk\n" + md5 + "  gone\n" + "MD5 (b) = " +
                                          QByteArray(32, '0') + "\n" + md5 + "  b\n" + md5 + "  sub\n");
    // A list with nothing but a comment is reported as empty; the comment is not a malformed line.
    Write(root + u"/two.sums"_qs, "# nothing\n");
    QDir().mkdir(root + u"/sub/sub"_qs); // a folder listed as a file cannot be read
    TRecorder sink;
    TVerifyTask task;
    const QStringList lists = {root + u"/sub/one.sums"_qs, root + u"/two.sums"_qs, root + u"/none"_qs};
    const TVerifyCounts counts = Verify(lists, {}, sink, task);

    // Names are looked up beside their own list, so Tried has the /sub/ of one.sums and not the
    // root.
    const QByteArray sub = QFile::encodeName(root) + "/sub/";
    // One bit per algorithm. The MD5 entries must show the MD5 bit alone, so just what the line
    // gives is compared.
    const unsigned sha256 = 1u << AlgSHA256, md5Bit = 1u << AlgMD5;
    const QList<TSeen> expected = {
        {TVerdict::Matched, "a", sub + "a", 0, 1, sha256, 0},
        {TVerdict::Missing, "gone", sub + "gone", 0, 3, md5Bit, ENOENT},
        {TVerdict::Mismatched, "b", sub + "b", 0, 4, md5Bit, 0},
        {TVerdict::Matched, "b", sub + "b", 0, 5, md5Bit, 0},
        {TVerdict::Unreadable, "sub", sub + "sub", 0, 6, md5Bit, EISDIR},
    };
    QCOMPARE(sink.Verdicts.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const TSeen &got = sink.Verdicts[i], &want = expected[i];
        QCOMPARE(got.Kind, want.Kind);
        QCOMPARE(got.Name, want.Name);
        QCOMPARE(got.Tried, want.Tried);
        QCOMPARE(got.List, want.List);
        QCOMPARE(got.Line, want.Line);
        QCOMPARE(got.Algorithms, want.Algorithms);
        // For the folder it is enough that some error is given; the EISDIR in the table is not
        // compared.
        if (want.Kind != TVerdict::Unreadable)
            QCOMPARE(got.Error, want.Error);
        else
            QVERIFY(got.Error != 0);
    }
    const QList<TRecorder::TProblem> problems = {
        {"malformed", 0, 2}, {"empty", 1, 0}, {"unreadable", 2, ENOENT}};
    QCOMPARE(sink.Problems, problems);
    QCOMPARE(counts.Matched, 2);
    QCOMPARE(counts.Mismatched, 1);
    QCOMPARE(counts.Missing, 1);
    QCOMPARE(counts.Unreadable, 1);
    QCOMPARE(counts.Malformed, 1);
    QVERIFY(counts.BadList && !counts.Cancelled && !counts.TooMany);
    // A newline in a name is written as backslash and n, and a leading backslash marks the line as
    // escaped, as sha256sum does. This keeps one verdict on one line.
    QCOMPARE(VerdictLine({TVerdict::Missing, "a\nb", {}, 0, 0, 0, ENOENT, {}}),
             QByteArray("\\a\\nb: FAILED open or read\n"));
}

// Relative names beside the list by default; against a given folder, or the working one, on request.
void TestVerify::namesFromFolder() {
    const QString root = Dir_.path() + u"/base"_qs;
    QDir().mkpath(root + u"/lists"_qs);
    Write(root + u"/f"_qs, "x");
    Write(root + u"/lists/f"_qs, "y");
    // The digest is that of x, the content of f in the base folder, while f beside the list holds
    // y. Matched therefore means that the base folder was used, Mismatched the list's own.
    Write(root + u"/lists/f.sums"_qs, Digest(CALG_MD5, "x").toLatin1() + "  f\n");
    const QStringList lists = {root + u"/lists/f.sums"_qs};
    const auto verdictFor = [&](const TVerifyOptions& options) {
        TRecorder sink;
        TVerifyTask task;
        Verify(lists, options, sink, task);
        return sink.Verdicts.value(0);
    };
    QCOMPARE(verdictFor({}).Kind, TVerdict::Mismatched);
    // The first option asks for names from a folder, the second says which one.
    const TSeen given = verdictFor({true, QFile::encodeName(root)});
    QCOMPARE(given.Kind, TVerdict::Matched);
    QCOMPARE(given.Tried, QFile::encodeName(root) + "/f");
    const QString before = QDir::currentPath();
    QDir::setCurrent(root);
    const TSeen here = verdictFor({true, {}});
    // The working directory belongs to the whole process. It is put back before the comparisons,
    // because a failing QCOMPARE returns at once.
    QDir::setCurrent(before);
    QCOMPARE(here.Kind, TVerdict::Matched);
    // With no folder given the name is tried just as it is written, and the system resolves it
    // against the working directory.
    QCOMPARE(here.Tried, QByteArray("f"));
}

// A cancel from any thread (here the sink's, on the first verdict) ends the check: no further
// verdicts, and the counts say it was cancelled. Cancelled before it starts, it reads nothing.
void TestVerify::cancelledByTheTask() {
    const QString root = Dir_.path() + u"/cancel"_qs;
    QDir().mkpath(root);
    QByteArray list;
    for (int i = 0; i < 3; ++i) {
        // Two blocks plus 0, 1 or 2 bytes: the three files differ in length, and reading each
        // takes more than one block.
        const QByteArray data = Pattern(qint64(HASH_BLOCK_SIZE) * 2 + i);
        Write(root + u"/f%1"_qs.arg(i), data);
        list += Digest(CALG_SHA_256, data).toLatin1() + "  f" + QByteArray::number(i) + "\n";
    }
    Write(root + u"/f.sums"_qs, list);
    TVerifyTask task;
    TRecorder sink;
    sink.Task = &task;
    sink.CancelAt = 1;
    // All three entries would match, so a single verdict can come from nothing but the cancel.
    const TVerifyCounts counts = Verify({root + u"/f.sums"_qs}, {}, sink, task);
    QVERIFY(counts.Cancelled);
    QCOMPARE(sink.Verdicts.size(), 1);

    TVerifyTask early;
    // The task remembers a cancel made before Verify sees it, so the call needs no other thread
    // and no timing.
    early.Cancel();
    TRecorder none;
    QVERIFY(Verify({root + u"/f.sums"_qs}, {}, none, early).Cancelled);
    QVERIFY(none.Verdicts.isEmpty());
}

QTEST_GUILESS_MAIN(TestVerify)
#include "tst_verify.moc"
