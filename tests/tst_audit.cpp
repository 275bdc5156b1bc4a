// The audit against a manifest: a table of changes made to one small tree, each with the classes
// it must give, and the manifests it must refuse.

#include "TestSupport.h"
#include "verify/Audit.h"
#include "verify/VerifyParts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class TRecorder : public TAuditSink {
public:
    void Finding(const TAuditFinding& f) override {
        if (f.Class == TAuditFinding::Unchanged)
            return;
        QByteArray line = QByteArray(AuditClassName(f.Class)) + ' ' + f.Name;
        if (!f.From.isEmpty())
            line += " <- " + f.From;
        Lines.append(line);
    }
    void ManifestUnreadable(int error) override { Refused = error; }
    void Malformed(int line) override { Problems.append("malformed " + QByteArray::number(line)); }
    void Duplicate(int line, int first) override {
        Problems.append("duplicate " + QByteArray::number(line) + " of " + QByteArray::number(first));
    }

    QByteArrayList Lines, Problems;
    int Refused = INT_MIN;
};

QByteArray Bytes(const QString& path) {
    return QFile::encodeName(path);
}

// Sets a file's modification time.
void SetTime(const QString& path, std::time_t time) {
    const struct utimbuf times { time, time };
    QVERIFY(::utime(Bytes(path).constData(), &times) == 0);
}

std::time_t TimeOf(const QString& path) {
    struct stat st {};
    ::stat(Bytes(path).constData(), &st);
    return st.st_mtime;
}

// A tavrin-cli --json line of the file as it is, under `name`.
QByteArray JsonOf(const QByteArray& name, const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray data = f.readAll();
    char time[32];
    const std::time_t t = TimeOf(path);
    struct tm utc {};
    ::gmtime_r(&t, &utc);
    std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
    QByteArray escaped = name;
    escaped.replace("\n", "\\n");
    return "{\"path\":\"" + escaped + "\",\"size\":" + QByteArray::number(data.size()) + ",\"mtime\":\"" +
           time + "\",\"md5\":\"" + Digest(CALG_MD5, data).toLatin1() + "\",\"sha256\":\"" +
           Digest(CALG_SHA_256, data).toLatin1() + "\"}\n";
}

using TChange = std::function<void(const QString& root)>;

} // namespace

Q_DECLARE_METATYPE(TChange)

class TestAudit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void classes_data();
    void classes();
    void refusedManifests();
    void updateKeepsWhatDidNotChange();
    void updateOfManyFolders();
    void updateSeesChangesMadeWhileItRan();
    void updateWritesThroughALink();
    void updateRehashesWhatShareTheManifestsSecond();
    void repeatedHourMatchesEitherReading_data();
    void repeatedHourMatchesEitherReading();

private:
    // The tree: a, b, c, sub/d, twin1 and twin2 (the same bytes), listed in `manifest` with sizes
    // and times an hour old.
    QString MakeTree(const QString& name);
    QTemporaryDir Dir_;
};

QString TestAudit::MakeTree(const QString& name) {
    const QString root = Dir_.path() + u'/' + name;
    QDir().mkpath(root + u"/tree/sub"_qs);
    const std::time_t old = std::time(nullptr) - 3600;
    const QStringList files{u"a"_qs, u"b"_qs, u"c"_qs, u"sub/d"_qs, u"twin1"_qs, u"twin2"_qs};
    QByteArray manifest;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString path = root + u"/tree/"_qs + files[i];
        Write(path,
              files[i].startsWith(u"twin"_qs) ? Pattern(3000) : Pattern(1000 + 7 * i) + files[i].toUtf8());
        SetTime(path, old);
        manifest += JsonOf(files[i].toUtf8(), path);
    }
    Write(root + u"/tree/manifest.json"_qs, manifest);
    return root + u"/tree"_qs;
}

void TestAudit::classes_data() {
    QTest::addColumn<TChange>("change");
    QTest::addColumn<QByteArrayList>("expected");
    const auto rewrite = [](const QString& path, const QByteArray& data, bool keepTime) {
        const std::time_t time = TimeOf(path);
        Write(path, data);
        if (keepTime)
            SetTime(path, time);
    };
    QTest::newRow("nothing changed") << TChange([](const QString&) {}) << QByteArrayList{};
    QTest::newRow("only touched") << TChange([](const QString& r) {
        SetTime(r + u"/a"_qs, std::time(nullptr));
    }) << QByteArrayList{};
    QTest::newRow("grown") << TChange([](const QString& r) {
        QFile f(r + u"/a"_qs);
        f.open(QIODevice::Append);
        f.write("more");
    }) << QByteArrayList{"modified a"};
    QTest::newRow("same size, new time")
        << TChange([rewrite](const QString& r) { rewrite(r + u"/b"_qs, Pattern(1007) + 'X', false); })
        << QByteArrayList{"modified b"};
    QTest::newRow("same size, same time")
        << TChange([rewrite](const QString& r) { rewrite(r + u"/b"_qs, Pattern(1007) + 'X', true); })
        << QByteArrayList{"corrupted b"};
    QTest::newRow("moved") << TChange([](const QString& r) {
        QDir().rename(r + u"/c"_qs, r + u"/sub/c2"_qs);
    }) << QByteArrayList{"moved sub/c2 <- c"};
    QTest::newRow("new and missing") << TChange([](const QString& r) {
        Write(r + u"/sub/e"_qs, "new");
        QFile::remove(r + u"/c"_qs);
    }) << QByteArrayList{"missing c", "new sub/e"};
    // Two entries of the same bytes, both gone, one copy found: one moved, one still missing.
    QTest::newRow("a move hides no missing file") << TChange([](const QString& r) {
        QDir().rename(r + u"/twin2"_qs, r + u"/sub/twin"_qs);
        QFile::remove(r + u"/twin1"_qs);
    }) << QByteArrayList{"moved sub/twin <- twin1", "missing twin2"};
    // Files of the same bytes are paired with the missing entries in byte order, each once.
    QTest::newRow("alike files moved") << TChange([](const QString& r) {
        QDir().rename(r + u"/twin1"_qs, r + u"/sub/t2"_qs);
        QDir().rename(r + u"/twin2"_qs, r + u"/sub/t1"_qs);
    }) << QByteArrayList{"moved sub/t1 <- twin1", "moved sub/t2 <- twin2"};
    QTest::newRow("renamed in place") << TChange([](const QString& r) {
        QDir().rename(r + u"/a"_qs, r + u"/a2"_qs);
        QDir().rename(r + u"/b"_qs, r + u"/a"_qs);
    }) << QByteArrayList{"modified a", "missing b", "new a2"}; // a's bytes left no entry missing
    QTest::newRow("unreadable") << TChange([](const QString& r) {
        QFile::remove(r + u"/sub/d"_qs);
        QDir().mkdir(r + u"/sub/d"_qs);
    }) << QByteArrayList{"unreadable sub/d"};
    QTest::newRow("name with a line feed")
        << TChange([](const QString& r) { Write(r + u"/x\ny"_qs, "z"); }) << QByteArrayList{"new x\ny"};
}

void TestAudit::classes() {
    QFETCH(TChange, change);
    QFETCH(QByteArrayList, expected);
    const QString tree = MakeTree(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    change(tree);
    TRecorder sink;
    TVerifyTask task;
    const TAuditCounts counts = Audit(tree + u"/manifest.json"_qs, {}, sink, task);
    QCOMPARE(sink.Lines, expected);
    QVERIFY(sink.Problems.isEmpty());
    QCOMPARE(counts.AllUnchanged(), expected.isEmpty());
    long long total = 0;
    for (long long n : counts.Classes)
        total += n;
    QCOMPARE(total, 6 + expected.count(QByteArray("new sub/e")) + expected.count(QByteArray("new x\ny")) +
                        expected.count(QByteArray("new a2")));
}

// Each refused manifest says why and audits nothing; a name listed twice is audited once, and
// names outside the folder (../x, absolute) are audited where they point.
void TestAudit::refusedManifests() {
    const QString tree = MakeTree(u"refused"_qs);
    TVerifyTask task;
    {
        const QString fifo = tree + u"/fifo"_qs;
        QVERIFY(::mkfifo(Bytes(fifo).constData(), 0600) == 0);
        TRecorder sink;
        QVERIFY(Audit(fifo, {}, sink, task).BadManifest); // returns at once: no writer is waited for
        QCOMPARE(sink.Refused, NotRegularList);
        QFile::remove(fifo);
    }
    {
        const QString big = Dir_.path() + u"/big.json"_qs;
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(ChecksumFileLimit + 1));
        f.close();
        TRecorder sink;
        QVERIFY(Audit(big, {}, sink, task).BadManifest);
        QCOMPARE(sink.Refused, EFBIG);
    }
    {
        const QString empty = Write(Dir_.path() + u"/empty.json"_qs, "no manifest here\n");
        TRecorder sink;
        QVERIFY(Audit(empty, {}, sink, task).BadManifest);
        QCOMPARE(sink.Refused, 0);
    }
    {
        Write(Dir_.path() + u"/refused/outside"_qs, "out");
        const QString manifest = tree + u"/manifest.json"_qs;
        QFile f(manifest);
        QVERIFY(f.open(QIODevice::Append));
        f.write(JsonOf("a", tree + u"/a"_qs));
        f.write(JsonOf("../outside", Dir_.path() + u"/refused/outside"_qs));
        f.write(JsonOf(Bytes(tree + u"/b"_qs), tree + u"/b"_qs));
        f.close();
        Write(Dir_.path() + u"/refused/outside"_qs, "changed");
        TRecorder sink;
        const TAuditCounts counts = Audit(manifest, {}, sink, task);
        QCOMPARE(sink.Problems, QByteArrayList{"duplicate 7 of 1"});
        QCOMPARE(sink.Lines, QByteArrayList{"modified ../outside"});
        QCOMPARE(counts.Classes[TAuditFinding::Unchanged], 7);
    }
}

// An update reads only what changed since the manifest was written, and writes the manifest in
// its own format.
void TestAudit::updateKeepsWhatDidNotChange() {
    const QString tree = MakeTree(u"update"_qs);
    const QString manifest = tree + u"/manifest.json"_qs;
    SetTime(manifest, std::time(nullptr) + 5); // written after every file changed, ctime included
    Write(tree + u"/sub/e"_qs, "new");
    QFile::remove(tree + u"/c"_qs);
    // Found, tried, not read: no hashed file, and not written to the manifest.
    QVERIFY(QFile::link(tree + u"/nowhere"_qs, tree + u"/dangling"_qs));
    TRecorder sink;
    TVerifyTask task;
    TAuditOptions options;
    options.Mode = TAuditOptions::Update;
    TAuditCounts counts = Audit(manifest, options, sink, task);
    QVERIFY(counts.Written);
    QCOMPARE(counts.Hashed, 1); // sub/e only
    QCOMPARE(counts.Kept, 5);
    QCOMPARE(counts.Added, 1);
    QCOMPARE(counts.Dropped, 1);
    QFile f(manifest);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    QVERIFY(written.contains("{\"path\":\"sub/e\",\"size\":3,"));
    QVERIFY(!written.contains("\"c\""));
    f.close();

    // Audited against what it wrote, the link gone: nothing differs.
    QFile::remove(tree + u"/dangling"_qs);
    TRecorder again;
    counts = Audit(manifest, {}, again, task);
    QVERIFY(again.Lines.isEmpty());
    QVERIFY(counts.AllUnchanged());
}

// Enough entries that the looks at them are shared between threads, over several folders, some
// grown: each is hashed or kept as it should be, and the manifest written is the one a fresh run
// would give.
void TestAudit::updateOfManyFolders() {
    const QString tree = Dir_.path() + u"/many"_qs;
    const std::time_t old = std::time(nullptr) - 3600;
    QByteArray manifest, expected;
    QList<QString> paths;
    for (int i = 0; i < 900; ++i) {
        const QByteArray name = "d" + QByteArray::number(i % 3) + "/f" + QByteArray::number(i);
        const QString path = tree + u'/' + QString::fromLatin1(name);
        QDir().mkpath(QFileInfo(path).path());
        Write(path, Pattern(100 + i));
        SetTime(path, old);
        manifest += JsonOf(name, path);
        if (i % 7 == 0) {
            Write(path, Pattern(101 + i));
            SetTime(path, old);
        }
        expected += JsonOf(name, path);
    }
    Write(tree + u"/manifest.json"_qs, manifest);
    SetTime(tree + u"/manifest.json"_qs, std::time(nullptr) + 5);
    TRecorder sink;
    TVerifyTask task;
    TAuditOptions options;
    options.Mode = TAuditOptions::Update;
    const TAuditCounts counts = Audit(tree + u"/manifest.json"_qs, options, sink, task);
    QVERIFY(counts.Written);
    QCOMPARE(counts.Hashed, 129);
    QCOMPARE(counts.Kept, 771);
    QCOMPARE(sink.Lines.size(), 129);
    QVERIFY(sink.Lines.front().startsWith("modified d0/f0"));
    QFile f(tree + u"/manifest.json"_qs);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), expected);
}

// A file changed after its digest was taken, while the manifest was still being written: the
// next update must not keep that digest, even with the file's size and time put back.
void TestAudit::updateSeesChangesMadeWhileItRan() {
    const QString tree = MakeTree(u"while-written"_qs);
    const QString manifest = tree + u"/manifest.json"_qs;
    SetTime(manifest, std::time(nullptr) + 5);
    // The findings come after every digest was taken and before the manifest is written.
    class TChanger : public TRecorder {
    public:
        explicit TChanger(QString path) : Path_(std::move(path)) {}
        void Finding(const TAuditFinding& f) override {
            if (f.Name == "a" && !Path_.isEmpty()) {
                const std::time_t time = TimeOf(Path_);
                QByteArray data = Pattern(1000) + 'a';
                data[0] = static_cast<char>(data[0] ^ 1);
                Write(Path_, data);
                SetTime(Path_, time);
                // Until the clock has passed the change, so that whatever is written next bears
                // a later time than it.
                struct stat st {};
                ::stat(Bytes(Path_).constData(), &st);
                timespec now{};
                do {
                    ::usleep(1000);
                    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
                } while (now.tv_sec < st.st_ctim.tv_sec ||
                         (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec <= st.st_ctim.tv_nsec));
                Path_.clear();
            }
            TRecorder::Finding(f);
        }

    private:
        QString Path_;
    } changer(tree + u"/a"_qs);
    TVerifyTask task;
    TAuditOptions options;
    options.Mode = TAuditOptions::Update;
    QVERIFY(Audit(manifest, options, changer, task).Written);
    QVERIFY(changer.Lines.isEmpty());

    TRecorder again;
    const TAuditCounts counts = Audit(manifest, options, again, task);
    QCOMPARE(again.Lines, QByteArrayList{"corrupted a"});
    QVERIFY(counts.Hashed >= 1);
}

// A file listed with a time in the second the manifest was written may have changed after its
// digest was taken within that second: its size and seconds prove nothing, it is read again.
void TestAudit::updateRehashesWhatShareTheManifestsSecond() {
    const QString tree = Dir_.path() + u"/same-second"_qs;
    QVERIFY(QDir().mkpath(tree));
    const QString file = tree + u"/a"_qs;
    const QByteArray data = Pattern(1200);
    Write(file, data);
    // A whole second ahead of every change time the test makes; the manifest half a second later.
    const std::time_t second = std::time(nullptr) + 2;
    SetTime(file, second);
    const QString manifest = Write(tree + u"/manifest.json"_qs, JsonOf("a", file));
    QByteArray changed = data;
    changed[0] = static_cast<char>(changed[0] ^ 1);
    Write(file, changed);
    SetTime(file, second);
    const struct timespec times[2] = {{second, 500000000}, {second, 500000000}};
    QVERIFY(::utimensat(AT_FDCWD, Bytes(manifest).constData(), times, 0) == 0);

    TRecorder sink;
    TVerifyTask task;
    TAuditOptions options;
    options.Mode = TAuditOptions::Update;
    const TAuditCounts counts = Audit(manifest, options, sink, task);
    QCOMPARE(sink.Lines, QByteArrayList{"corrupted a"});
    QCOMPARE(counts.Hashed, 1);
}

// A manifest reached through a symbolic link is replaced where the link leads; the link stays,
// and the names are still taken beside the link.
void TestAudit::updateWritesThroughALink() {
    const QString tree = MakeTree(u"link"_qs);
    const QString store = Dir_.path() + u"/link-store"_qs;
    QVERIFY(QDir().mkpath(store));
    const QString link = tree + u"/manifest.json"_qs;
    QVERIFY(QFile::rename(link, store + u"/m.json"_qs));
    QVERIFY(::symlink("../../link-store/m.json", Bytes(link).constData()) == 0);
    Write(tree + u"/sub/e"_qs, "new");
    TRecorder sink;
    TVerifyTask task;
    TAuditOptions options;
    options.Mode = TAuditOptions::Update;
    QVERIFY(Audit(link, options, sink, task).Written);
    QCOMPARE(sink.Lines, QByteArrayList{"new sub/e"});
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QDir(store).entryList(QDir::Files | QDir::Hidden), QStringList{u"m.json"_qs});
    QFile f(store + u"/m.json"_qs);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("{\"path\":\"sub/e\",\"size\":3,"));
}

// A saved report gives local times; one in the hour the clocks repeat when summer time ends
// names two instants, and a file bearing either has its time unchanged.
void TestAudit::repeatedHourMatchesEitherReading_data() {
    QTest::addColumn<int>("dst");
    QTest::newRow("summer time") << 1;
    QTest::newRow("standard time") << 0;
}

void TestAudit::repeatedHourMatchesEitherReading() {
    QFETCH(int, dst);
    const QByteArray oldZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const auto restoreZone = qScopeGuard([&] {
        hadZone ? qputenv("TZ", oldZone) : qunsetenv("TZ");
        ::tzset();
    });
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    struct tm local {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 9;
    local.tm_mday = 25;
    local.tm_hour = 2;
    local.tm_min = 30;
    local.tm_isdst = dst;
    const std::time_t time = std::mktime(&local);
    QCOMPARE(local.tm_hour, 2); // the hour is passed twice in this zone

    const QString tree = Dir_.path() + u"/repeated-"_qs + QString::number(dst);
    QVERIFY(QDir().mkpath(tree));
    const QByteArray data = Pattern(1500);
    Write(tree + u"/a"_qs, data);
    SetTime(tree + u"/a"_qs, time);
    const QString manifest = Write(
        tree + u"/report.txt"_qs,
        u"文件名称: a\n文件大小: 1 KB (1,500 字节)\n修改时间: 2026年10月25日，02:30:00\nMD5: "_qs.toUtf8() +
            Digest(CALG_MD5, data).toLatin1() + "\n\n");
    SetTime(manifest, std::time(nullptr) + 5);

    TVerifyTask task;
    TAuditOptions update;
    update.Mode = TAuditOptions::Update;
    TRecorder kept;
    TAuditCounts counts = Audit(manifest, update, kept, task);
    QVERIFY(kept.Lines.isEmpty());
    QCOMPARE(counts.Kept, 1);
    QCOMPARE(counts.Hashed, 0);

    QByteArray changed = data;
    changed[0] = static_cast<char>(changed[0] ^ 1);
    Write(tree + u"/a"_qs, changed);
    SetTime(tree + u"/a"_qs, time);
    TRecorder audit;
    counts = Audit(manifest, {}, audit, task);
    QCOMPARE(audit.Lines, QByteArrayList{"corrupted a"});
}

QTEST_GUILESS_MAIN(TestAudit)
#include "tst_audit.moc"
