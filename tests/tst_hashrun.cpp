#include "hashrun/Companions.h"
#include "hashrun/HashRun.h"
#include "hashrun/Intake.h"
#include "platform/PathCodec.h"
#include "tests/CacheSupport.h"
#include "tests/ChangeSupport.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <fcntl.h>
#include <functional>
#include <semaphore>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

TReportOptions Plain(unsigned mask = (1u << SeedAlgorithmCount) - 1) {
    TReportOptions o;
    o.Path = true;
    o.Size = false;
    o.Ver = false;
    o.Time = false;
    for (int a = 0; a < AlgorithmCount; ++a)
        o.Calc[static_cast<std::size_t>(a)] = (mask >> a & 1u) != 0;
    return o;
}

constexpr unsigned SeedFive = (1u << SeedAlgorithmCount) - 1;

// Digests fast enough to be hashed by the thread that reads the file, as it reads it.
unsigned FastOnes() {
    unsigned mask = 0;
    for (int a = 0; a < AlgorithmCount; ++a)
        if (Algorithms[static_cast<std::size_t>(a)].Fast)
            mask |= 1u << a;
    return mask;
}

// Records every UI step as one line; hooks let a test act inside a step, as a window would.
class TRecordingSink final : public THashRunSink {
public:
    explicit TRecordingSink(TWorkList& work) : Work(work) {}

    // The texts as the report words them.
    void SynchronizeHeader(const TFileOutcome& file) override { Text(HeaderText(file, Options)); }
    void SynchronizeOutcome(const TFileOutcome& outcome) override {
        Outcomes.push_back(outcome);
        const QString text = OutcomeText(outcome, Options);
        if (!text.isEmpty())
            Text(text);
    }
    void Text(const QString& result) {
        Steps << u"text "_qs + result;
        Texts << result;
        if (OnResult)
            OnResult(result);
        Stepped();
    }
    void SynchronizeProBarTxt(std::int32_t index) override {
        Steps << QStringLiteral("caption %1/%2").arg(index).arg(Work.FileList.size());
        Stepped();
    }
    void FileFailureProgressStep(const TRunState& run) override {
        Steps << QStringLiteral("bar %1").arg(ClampPosition(RoundPosition(FileFailureFormula(run))));
        Stepped();
    }
    void BlockProgressStep(const TRunState& run) override {
        Steps << QStringLiteral("bar %1").arg(ClampPosition(RoundPosition(BlockFormula(run))));
        if (OnBlock)
            OnBlock(run);
        Stepped();
    }
    void BlockStepShown() override {
        ++Shown;
        if (OnShown)
            OnShown();
    }
    void Stepped() {
        if (OnStep)
            OnStep();
    }
    bool EndOfRunStep(const TRunState& run, bool mayContinue) override {
        if (mayContinue && OnEnd && !OnEnd(run))
            return false;
        Steps << u"end"_qs;
        return true;
    }

    QStringList Bars() const { return Steps.filter(QRegularExpression(u"^bar "_qs)); }

    TWorkList& Work;
    TReportOptions Options = Plain();
    std::vector<TFileOutcome> Outcomes;
    QStringList Steps;
    QStringList Texts;
    std::function<void(const QString&)> OnResult;
    std::function<void(const TRunState&)> OnBlock;
    std::function<void()> OnStep;
    std::function<void()> OnShown; // the last block's step is shown, the next is not yet made
    int Shown = 0;
    std::function<bool(const TRunState&)> OnEnd; // false: the run goes on
};

} // namespace

class TestHashRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void blockBoundaries_data();
    void blockBoundaries();
    void progressWithFailures();
    void progressPerFile();
    void cancelInTheMiddleOfAFile_data();
    void cancelInTheMiddleOfAFile();
    void cancelDuringLastBlockFinishesTheFile();
    void noAlgorithmSelected();
    void emptyList();
    void pathsAppendedDuringTheRun();
    void pathsAppendedAtTheEndArePickedUp();
    void whatCannotBeReadIsReported();
    void procSysFileIsHashed();
    void startedRunEndsOnAOneThreadPool();
    void roundingAndFormulas();
    void folderExpansion();
    void folderExpansionServesOncePerEntry();
    void folderExpansionSkipsKernelViews();
    void workListKeepsEveryPath_data();
    void workListKeepsEveryPath();
    void stepsAsIfOneByOne_data();
    void stepsAsIfOneByOne();
    void stopAtEveryStep_data();
    void stopAtEveryStep();
    void poolStaysAvailableDuringSteps();
    void fileChangedWhileRead_data();
    void fileChangedWhileRead();
    void devicesAndStandardInputAreStreams_data();
    void devicesAndStandardInputAreStreams();
    void stalledStreamIsGivenUpOnStop();
    void checksumFilesReadOncePerRun();

private:
    QThreadPool* Pool(int threads);
    struct TExpected {
        QStringList Steps;
        QList<int> Stops; // steps after which the run looks at the Stop button
    };
    TExpected MixedList(TWorkList& work);
    QTemporaryDir Dir_;
    QThreadPool Pool_;
};

void TestHashRun::initTestCase() {
    QVERIFY(Dir_.isValid());
}

QThreadPool* TestHashRun::Pool(int threads) {
    Pool_.setMaxThreadCount(threads);
    return &Pool_;
}

void TestHashRun::blockBoundaries_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("threads");
    QTest::addColumn<QStringList>("bars");
    QTest::addColumn<bool>("cold");
    QTest::addColumn<uint>("mask");
    for (const unsigned mask : {SeedFive, FastOnes()}) {
        for (int threads : {1, 3}) {
            const QByteArray t = QByteArray::number(threads) + (mask == SeedFive ? "" : ", fast ones");
            QTest::newRow("empty/" + t) << qint64(0) << threads << QStringList() << false << mask;
            QTest::newRow("one block/" + t)
                << qint64(6553600) << threads << QStringList{u"bar 100"_qs} << false << mask;
            QTest::newRow("one block + 1/" + t)
                << qint64(6553601) << threads << QStringList{u"bar 100"_qs, u"bar 100"_qs} << false << mask;
            QTest::newRow("two and a half/" + t)
                << qint64(16384000) << threads << QStringList{u"bar 40"_qs, u"bar 80"_qs, u"bar 100"_qs}
                << false << mask;
            // Out of the page cache, blocks are read past it: a tail off the page grid included.
            QTest::newRow("one block + 1, cold/" + t)
                << qint64(6553601) << threads << QStringList{u"bar 100"_qs, u"bar 100"_qs} << true << mask;
            QTest::newRow("two and a half + 7, cold/" + t)
                << qint64(16384007) << threads << QStringList{u"bar 40"_qs, u"bar 80"_qs, u"bar 100"_qs}
                << true << mask;
        }
    }
}

void TestHashRun::blockBoundaries() {
    QFETCH(qint64, size);
    QFETCH(int, threads);
    QFETCH(QStringList, bars);
    QFETCH(bool, cold);
    QFETCH(uint, mask);
    const QByteArray data = Pattern(size);
    const QString path = Write(Dir_.filePath(QStringLiteral("f%1").arg(size)), data);
    if (cold)
        QVERIFY(Evict(path));
    TWorkList work;
    work.FileList << path;
    TRecordingSink sink(work);
    sink.Options = Plain(mask);
    TRunState run;
    THashTask task;
    HashWorker(run, sink.Options, work, task, sink, *Pool(threads));

    QCOMPARE(sink.Texts, QStringList({u"文件名称: "_qs + path, Digests(data, mask)}));
    QCOMPARE(sink.Bars(), bars);
    // One caption per read: a full last block needs one more read that delivers nothing.
    const qint64 reads = size / 6553600 + 1;
    QCOMPARE(sink.Steps.count(u"caption 0/1"_qs), 1 + reads);
    QCOMPARE(sink.Steps.last(), u"end"_qs);
    QCOMPARE(sink.Steps.at(sink.Steps.size() - 2), u"caption 1/1"_qs);
}

void TestHashRun::progressWithFailures() {
    // 8 files, the first and the third fail: 12.5 rounds to 12, 37.5 to 38.
    TWorkList work;
    const QString good = Write(Dir_.filePath(u"small"_qs), "x");
    const QString missing = Dir_.filePath(u"missing"_qs);
    work.FileList << missing << good << missing << good << good << good << good << good;
    TRecordingSink sink(work);
    TRunState run;
    THashTask task;
    HashWorker(run, Plain(), work, task, sink, *Pool(2));
    QCOMPARE(sink.Bars().mid(0, 3), QStringList({u"bar 12"_qs, u"bar 25"_qs, u"bar 38"_qs}));
    QCOMPARE(sink.Bars().last(), u"bar 100"_qs);
    QCOMPARE(sink.Texts.first(),
             u"打开失败: "_qs + missing + u"\r\n错误原因: No such file or directory\r\n"_qs);
    // Failure: caption, failure text, bar, caption.
    QCOMPARE(sink.Steps.mid(0, 4), QStringList({u"caption 0/8"_qs, u"text "_qs + sink.Texts.first(),
                                                u"bar 12"_qs, u"caption 1/8"_qs}));
}

void TestHashRun::progressPerFile() {
    TWorkList work;
    const QString f = Write(Dir_.filePath(u"abc"_qs), "abc");
    const QString empty = Write(Dir_.filePath(u"zero"_qs), QByteArray());
    work.FileList << f << empty << f;
    TRecordingSink sink(work);
    TRunState run;
    THashTask task;
    HashWorker(run, Plain(), work, task, sink, *Pool(1));
    // The empty file makes no progress step: the bar keeps its value while the caption moves on.
    QCOMPARE(sink.Bars(), QStringList({u"bar 33"_qs, u"bar 100"_qs}));
    QCOMPARE(sink.Steps.filter(u"caption"_qs),
             QStringList({u"caption 0/3"_qs, u"caption 0/3"_qs, u"caption 1/3"_qs, u"caption 1/3"_qs,
                          u"caption 1/3"_qs, u"caption 2/3"_qs, u"caption 2/3"_qs, u"caption 2/3"_qs,
                          u"caption 3/3"_qs}));
}

void TestHashRun::cancelInTheMiddleOfAFile_data() {
    // A Stop made inside the first block's step, or when a window that shows steps later shows
    // it: either way the file ends before its second block's step.
    QTest::addColumn<bool>("whenShown");
    QTest::addColumn<uint>("mask");
    QTest::newRow("inside the step") << false << SeedFive;
    QTest::newRow("when the step is shown") << true << SeedFive;
    QTest::newRow("inside the step, fast ones") << false << FastOnes();
    QTest::newRow("when the step is shown, fast ones") << true << FastOnes();
}

void TestHashRun::cancelInTheMiddleOfAFile() {
    QFETCH(bool, whenShown);
    QFETCH(uint, mask);
    const QString big = Write(Dir_.filePath(u"big"_qs), Pattern(16384000));
    const QString next = Write(Dir_.filePath(u"next"_qs), "n");
    TWorkList work;
    work.FileList << big << next;
    TRecordingSink sink(work);
    TRunState run;
    THashTask task;
    if (whenShown)
        sink.OnShown = [&task] { task.Cancel(); };
    else
        sink.OnBlock = [&task](const TRunState&) { task.Cancel(); };
    sink.Options = Plain(mask);
    HashWorker(run, sink.Options, work, task, sink, *Pool(1));
    QCOMPARE(sink.Shown, 1);
    QCOMPARE(sink.Steps,
             QStringList({u"caption 0/2"_qs, u"text 文件名称: "_qs + big, u"caption 0/2"_qs, u"bar 20"_qs,
                          u"text 取消操作！\r\n"_qs, u"caption 1/2"_qs, u"end"_qs}));
    // The contexts of the cancelled file are released with the run state (the sanitizer build
    // reports a leak otherwise).
}

void TestHashRun::cancelDuringLastBlockFinishesTheFile() {
    const QString one = Write(Dir_.filePath(u"one"_qs), "one");
    TWorkList work;
    work.FileList << one << one;
    TRecordingSink sink(work);
    TRunState run;
    THashTask task;
    sink.OnBlock = [&task](const TRunState&) { task.Cancel(); };
    HashWorker(run, Plain(), work, task, sink, *Pool(2));
    QCOMPARE(sink.Texts, QStringList({u"文件名称: "_qs + one, Digests("one"), u"文件名称: "_qs + one,
                                      u"取消操作！\r\n"_qs}));
    QCOMPARE(sink.Steps.at(sink.Steps.size() - 2), u"caption 2/2"_qs);
}

void TestHashRun::noAlgorithmSelected() {
    const QString f = Write(Dir_.filePath(u"plain"_qs), Pattern(100));
    TWorkList work;
    work.FileList << f << f;
    TRecordingSink sink(work);
    TRunState run;
    THashTask task;
    task.Cancel(); // never observed: no file reaches a block
    TReportOptions o = Plain();
    o.Calc.fill(false);
    sink.Options = o;
    HashWorker(run, o, work, task, sink, *Pool(1));
    QCOMPARE(sink.Texts, QStringList({u"文件名称: "_qs + f, u"文件名称: "_qs + f}));
    QVERIFY(sink.Bars().isEmpty());
}

void TestHashRun::emptyList() {
    TWorkList work;
    TRecordingSink sink(work);
    TRunState run;
    THashTask task;
    HashWorker(run, Plain(), work, task, sink, *Pool(1));
    QCOMPARE(sink.Steps, QStringList{u"end"_qs});
}

void TestHashRun::pathsAppendedDuringTheRun() {
    const QString a = Write(Dir_.filePath(u"a"_qs), "a");
    const QString b = Write(Dir_.filePath(u"b"_qs), "b");
    TWorkList work;
    work.FileList << a;
    TRecordingSink sink(work);
    sink.OnResult = [&](const QString&) {
        if (work.FileList.size() == 1) {
            std::lock_guard lock(work.FileListLock);
            work.FileList << b;
        }
    };
    TRunState run;
    THashTask task;
    HashWorker(run, Plain(), work, task, sink, *Pool(2));
    QCOMPARE(sink.Texts,
             QStringList({u"文件名称: "_qs + a, Digests("a"), u"文件名称: "_qs + b, Digests("b")}));
    // The caption's count grows at once, the bar's step size after the current file.
    QCOMPARE(sink.Steps.filter(u"caption"_qs).mid(1, 2), QStringList({u"caption 0/2"_qs, u"caption 1/2"_qs}));
    QCOMPARE(sink.Bars(), QStringList({u"bar 100"_qs, u"bar 100"_qs}));
}

void TestHashRun::pathsAppendedAtTheEndArePickedUp() {
    // Paths that arrive after the last look at the list, just before the end, are not lost.
    const QString a = Write(Dir_.filePath(u"late-a"_qs), "a");
    const QString b = Write(Dir_.filePath(u"late-b"_qs), "b");
    TWorkList work;
    work.FileList << a;
    TRecordingSink sink(work);
    sink.OnEnd = [&](const TRunState& run) {
        if (work.FileList.size() == 1)
            work.FileList << b;
        return work.FileList.size() == run.iCount;
    };
    TRunState run;
    THashTask task;
    HashWorker(run, Plain(), work, task, sink, *Pool(1));
    QCOMPARE(sink.Texts,
             QStringList({u"文件名称: "_qs + a, Digests("a"), u"文件名称: "_qs + b, Digests("b")}));
    QCOMPARE(sink.Steps.count(u"end"_qs), 1);
    QCOMPARE(sink.Steps.filter(u"caption"_qs).last(), u"caption 2/2"_qs);
}

void TestHashRun::whatCannotBeReadIsReported() {
    const QString fifo = Dir_.filePath(u"pipe"_qs);
    QCOMPARE(::mkfifo(PathToBytes(fifo).constData(), 0600), 0);
    TWorkList work;
    work.FileList << fifo << u"/proc/self/mem"_qs << Dir_.path();
    TRecordingSink sink(work);
    TRunState run;
    THashTask task;
    HashWorker(run, Plain(), work, task, sink, *Pool(1));
    QCOMPARE(sink.Texts,
             QStringList({u"打开失败: "_qs + fifo + u"\r\n错误原因: Operation not supported\r\n"_qs,
                          u"文件名称: /proc/self/mem"_qs,
                          u"读取失败: /proc/self/mem\r\n错误原因: Input/output error\r\n"_qs,
                          u"打开失败: "_qs + Dir_.path() + u"\r\n错误原因: Is a directory\r\n"_qs}));
    QCOMPARE(sink.Bars(), QStringList({u"bar 33"_qs, u"bar 67"_qs, u"bar 100"_qs}));
}

void TestHashRun::procSysFileIsHashed() {
    // /proc/sys refuses a read of a whole block (ENOMEM); its few bytes are hashed all the same.
    const QString path = u"/proc/sys/kernel/ostype"_qs;
    QFile plain(path);
    if (!plain.open(QIODevice::ReadOnly))
        QSKIP("no /proc/sys here");
    const QByteArray data = plain.readAll();
    QVERIFY(!data.isEmpty());
    TWorkList work;
    work.FileList << path;
    TRecordingSink sink(work);
    TRunState run;
    THashTask task;
    HashWorker(run, Plain(), work, task, sink, *Pool(2));
    QCOMPARE(sink.Texts, QStringList({u"文件名称: "_qs + path, Digests(data)}));
}

void TestHashRun::startedRunEndsOnAOneThreadPool() {
    // The worker itself holds the only pool thread; its block tasks must still run.
    const QByteArray data = Pattern(6553601);
    const QString f = Write(Dir_.filePath(u"async"_qs), data);
    TWorkList work;
    work.FileList << f;
    TRecordingSink sink(work);
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    const auto task = StartHashRun(pool, Plain(), work, sink);
    QVERIFY(task);
    pool.waitForDone();
    QCOMPARE(sink.Texts.value(1), Digests(data));
    QCOMPARE(sink.Steps.last(), u"end"_qs);
}

void TestHashRun::roundingAndFormulas() {
    QCOMPARE(RoundPosition(12.5), std::int64_t(12));
    QCOMPARE(RoundPosition(37.5), std::int64_t(38));
    QCOMPARE(RoundPosition(33.333), std::int64_t(33));
    QCOMPARE(ClampPosition(250), std::int64_t(100));
    QCOMPARE(ClampPosition(-3), std::int64_t(0));
    TRunState run;
    run.FileCount = 2;
    run.iCount = 1;
    // Sizes above 4 GiB: 64-bit counts all the way.
    run.nFileSize = 6LL << 30;
    run.nProgressPos = 3LL << 30;
    QCOMPARE(RoundPosition(BlockFormula(run)), std::int64_t(75));
    // A file that was empty at the open and yet delivered data.
    run.nFileSize = 0;
    QCOMPARE(BlockFormula(run), 100.0);
    // A file that grew: the bar shows its bound.
    run.nFileSize = 10;
    run.nProgressPos = 1000;
    QCOMPARE(ClampPosition(RoundPosition(BlockFormula(run))), std::int64_t(100));
}

void TestHashRun::folderExpansion() {
    // root/ holds a, .hidden-file, sub/{c, deeper/d, loop -> ..}, .hidden-dir/e, a non-UTF-8 name.
    const QString root = Dir_.filePath(u"tree"_qs);
    QVERIFY(QDir().mkpath(root + u"/sub/deeper"_qs));
    QVERIFY(QDir().mkpath(root + u"/.hidden-dir"_qs));
    Write(root + u"/a"_qs, "a");
    Write(root + u"/.hidden-file"_qs, "h");
    Write(root + u"/sub/c"_qs, "c");
    Write(root + u"/sub/deeper/d"_qs, "d");
    Write(root + u"/.hidden-dir/e"_qs, "e");
    // A name that is not UTF-8 cannot go through QFile; create it from its bytes.
    const int fd = ::open(PathToBytes(root + u"/odd\xDCFF\xDCFE"_qs).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "?", 1), ssize_t(1));
    ::close(fd);
    QCOMPARE(::symlink("..", PathToBytes(root + u"/sub/loop"_qs).constData()), 0);

    TWorkList work;
    AddPaths(work, {root + u"/"_qs}, {});
    QStringList got = work.FileList.toList();
    // Sub-folders come first, depth first; the folder's own files (hidden ones included) after.
    const qsizetype deeper = got.indexOf(root + u"//sub/deeper/d"_qs);
    const qsizetype c = got.indexOf(root + u"//sub/c"_qs);
    QVERIFY2(deeper >= 0 && c > deeper, qPrintable(got.join(u'\n')));
    QCOMPARE(got.size(), 5);
    QVERIFY(got.mid(2).contains(root + u"//a"_qs));
    QVERIFY(got.mid(2).contains(root + u"//.hidden-file"_qs));
    QVERIFY(got.mid(2).contains(root + u"//odd\xDCFF\xDCFE"_qs));

    // The odd name is hashed like any other.
    TWorkList one;
    one.FileList << got.filter(u"odd"_qs);
    TRecordingSink sink(one);
    TRunState run;
    THashTask task;
    HashWorker(run, Plain(), one, task, sink, *Pool(1));
    QCOMPARE(sink.Texts.value(1), Digests("?"));

    // QTemporaryDir cannot remove a name it cannot decode.
    QCOMPARE(::unlink(PathToBytes(root + u"/odd\xDCFF\xDCFE"_qs).constData()), 0);

    // Anything else on the command line is taken as it is.
    TWorkList other;
    AddPaths(other, {u"/no/such/path"_qs, root + u"/a"_qs}, {});
    QCOMPARE(other.FileList.toList(), QStringList({u"/no/such/path"_qs, root + u"/a"_qs}));
}

void TestHashRun::workListKeepsEveryPath_data() {
    QTest::addColumn<QStringList>("paths");
    // A name with a byte that is no UTF-8, as the path codec gives it.
    const QString odd = PathFromBytes(std::string_view("/d/caf\xe9"));
    QTest::newRow("folders left and come back to")
        << QStringList{u"/a/x"_qs, u"/a/y"_qs, u"/b/x"_qs, u"/a/z"_qs};
    QTest::newRow("no folder, the root, a folder alone")
        << QStringList{u"-"_qs, u"name"_qs, u"/top"_qs, u"/"_qs, u"/a/"_qs, QString(), u"rel/x"_qs};
    QTest::newRow("not UTF-8, and beside it")
        << QStringList{u"/d/a"_qs, odd, u"/d/b"_qs, u"/d/\u00e9\u4e2d"_qs};
    QStringList many;
    for (int i = 0; i < 2500; ++i)
        many << QStringLiteral("/tree/d%1/f%2").arg(i / 700).arg(i);
    QTest::newRow("across blocks") << many;
}

// The list holds paths compactly; every path comes back as it was given, in order.
void TestHashRun::workListKeepsEveryPath() {
    QFETCH(QStringList, paths);
    TWorkList work;
    work.FileList << paths.mid(0, 1);
    work.FileList.append(paths.mid(1));
    QCOMPARE(work.FileList.size(), paths.size());
    QCOMPARE(work.FileList.toList(), paths);
    QVERIFY(work.FileList == paths);
    work.FileList.clear();
    QVERIFY(work.FileList.isEmpty());
    work.FileList << paths.last();
    QCOMPARE(work.FileList.toList(), QStringList{paths.last()});
}

void TestHashRun::folderExpansionServesOncePerEntry() {
    const QString root = Dir_.filePath(u"served"_qs);
    QVERIFY(QDir().mkpath(root + u"/s"_qs));
    Write(root + u"/f"_qs, "f");
    Write(root + u"/s/g"_qs, "g");
    QStringList list;
    int served = 0;
    AddFolderFiles(root, list, [&served] { ++served; });
    QCOMPARE(list.size(), 2);
    // root: pass 1 sees s and f; pass 2 sees ., .., s, f. s: pass 1 sees g; pass 2 sees ., .., g.
    QCOMPARE(served, 2 + 4 + 1 + 3);
    AddFolderFiles(root + u"/missing"_qs, list, [&served] { ++served; });
    QCOMPARE(list.size(), 2);
}

// A link into /proc below the folder walked is not entered (its links would walk the whole tree
// again); /proc named itself is.
void TestHashRun::folderExpansionSkipsKernelViews() {
    if (!QFileInfo(u"/proc/sys/kernel/ostype"_qs).exists())
        QSKIP("no /proc here");
    const QString root = Dir_.filePath(u"kernel-view"_qs);
    QVERIFY(QDir().mkpath(root));
    Write(root + u"/f"_qs, "f");
    QVERIFY(QFile::link(u"/proc/sys/kernel"_qs, root + u"/k"_qs));
    QStringList list;
    AddFolderFiles(root, list, [] {});
    QCOMPARE(list, QStringList{root + u"/f"_qs});
    list.clear();
    AddFolderFiles(u"/proc/sys/kernel"_qs, list, [] {});
    QVERIFY(list.contains(u"/proc/sys/kernel/ostype"_qs));
}

// A list of every kind: small files hashed ahead, files that fail, the empty file, files of
// one block and more, and the steps a run makes for it one file after the other.
TestHashRun::TExpected TestHashRun::MixedList(TWorkList& work) {
    struct TEntry {
        QString Name;
        qint64 Size; // -1: missing
    };
    const TEntry entries[] = {{u"m-abc"_qs, 3},       {u"m-missing"_qs, -1}, {u"m-zero"_qs, 0},
                              {u"m-big"_qs, 6553601}, {u"m-small"_qs, 5000}, {u"m-x"_qs, 1},
                              {u"m-missing"_qs, -1},  {u"m-last"_qs, 4096}};
    static QHash<qint64, QString> digests;
    const int n = static_cast<int>(std::size(entries));
    TExpected e;
    TRunState run;
    run.FileCount = n;
    const auto caption = [&](int i) { return QStringLiteral("caption %1/%2").arg(i).arg(n); };
    const auto bar = [](double v) { return QStringLiteral("bar %1").arg(ClampPosition(RoundPosition(v))); };
    for (int i = 0; i < n; ++i) {
        const TEntry& f = entries[i];
        const QString path = Dir_.filePath(f.Name);
        work.FileList << path;
        run.iCount = i;
        run.nFileSize = f.Size;
        run.nProgressPos = 0;
        e.Steps << caption(i);
        if (f.Size < 0) {
            e.Steps << u"text 打开失败: "_qs + path + u"\r\n错误原因: No such file or directory\r\n"_qs
                    << bar(FileFailureFormula(run)) << caption(i + 1);
            continue;
        }
        const QByteArray data = Pattern(f.Size);
        if (!QFile::exists(path))
            Write(path, data);
        if (!digests.contains(f.Size))
            digests.insert(f.Size, Digests(data));
        e.Steps << u"text 文件名称: "_qs + path;
        e.Stops << static_cast<int>(e.Steps.size());
        for (qint64 done = 0;;) {
            const qint64 bytes = std::min<qint64>(f.Size - done, 6553600);
            e.Steps << caption(i);
            if (bytes > 0) {
                run.nProgressPos += bytes;
                e.Steps << bar(BlockFormula(run));
            }
            done += bytes;
            if (bytes < 6553600)
                break;
            e.Stops << static_cast<int>(e.Steps.size());
        }
        e.Steps << u"text "_qs + digests.value(f.Size) << caption(i + 1);
    }
    e.Steps << u"end"_qs;
    return e;
}

void TestHashRun::stepsAsIfOneByOne_data() {
    QTest::addColumn<int>("threads");
    QTest::newRow("worker alone") << 1;
    QTest::newRow("one helper") << 2;
    QTest::newRow("two helpers") << 3;
}

void TestHashRun::stepsAsIfOneByOne() {
    // Files hashed ahead and blocks hashed at each digest's own pace reach the sink in list
    // order, each file's steps as a run makes them one file after the other.
    QFETCH(int, threads);
    TWorkList work;
    const TExpected expected = MixedList(work);
    for (int round = 0; round < 3; ++round) {
        TRecordingSink sink(work);
        TRunState run;
        THashTask task;
        HashWorker(run, Plain(), work, task, sink, *Pool(threads));
        QCOMPARE(sink.Steps, expected.Steps);
    }
}

void TestHashRun::stopAtEveryStep_data() {
    QTest::addColumn<int>("threads");
    QTest::newRow("worker alone") << 1;
    QTest::newRow("two helpers") << 3;
}

void TestHashRun::stopAtEveryStep() {
    // Stop in every step: the run ends at the next look at the Stop button, with the steps up to
    // it unchanged, then the cancellation text; what was hashed ahead is never reported.
    QFETCH(int, threads);
    TWorkList work;
    const TExpected expected = MixedList(work);
    const int n = static_cast<int>(work.FileList.size());
    for (int k = 0; k < expected.Steps.size(); ++k) {
        TRecordingSink sink(work);
        TRunState run;
        THashTask task;
        int step = 0;
        const auto count = [&] {
            if (step++ == k)
                task.Cancel();
        };
        sink.OnStep = count;
        HashWorker(run, Plain(), work, task, sink, *Pool(threads));
        QStringList want = expected.Steps;
        const auto stop =
            std::find_if(expected.Stops.begin(), expected.Stops.end(), [k](int s) { return s > k; });
        if (stop != expected.Stops.end()) {
            want = expected.Steps.mid(0, *stop);
            // The file in progress is the one of the last caption.
            const QString last = want.filter(QRegularExpression(u"^caption "_qs)).last();
            const int index = last.mid(8, last.indexOf(u'/') - 8).toInt();
            want << u"text 取消操作！\r\n"_qs << QStringLiteral("caption %1/%2").arg(index + 1).arg(n)
                 << u"end"_qs;
        }
        QVERIFY2(
            sink.Steps == want,
            qPrintable(
                QStringLiteral("stopped in step %1:\n%2").arg(k).arg(sink.Steps.join(u'\n').left(4000))));
    }
}

void TestHashRun::poolStaysAvailableDuringSteps() {
    // A window's step may wait for work it queued on the same pool (its raster engine draws that
    // way) while the worker waits for the step: helpers must leave a pool thread free for it.
    const QByteArray data = Pattern(3 * 6553600 + 7);
    const QString f = Write(Dir_.filePath(u"shared-pool"_qs), data);
    TWorkList work;
    work.FileList << f << f;
    TRecordingSink sink(work);
    QThreadPool* pool = Pool(2);
    // Nothing of the test travels through the pool's own hand-off, which the thread sanitizer
    // cannot see: the task is a static object whose run() touches only a constant-initialised
    // semaphore.
    static std::binary_semaphore done(0);
    struct TDrawTask final : QRunnable {
        TDrawTask() { setAutoDelete(false); }
        void run() override { done.release(); }
    };
    static TDrawTask draw;
    int served = 0;
    sink.OnBlock = [&](const TRunState&) {
        pool->start(&draw);
        done.acquire();
        ++served;
    };
    TRunState run;
    THashTask task;
    HashWorker(run, Plain(), work, task, sink, *pool);
    QCOMPARE(served, 8);
    QCOMPARE(sink.Texts.value(1), Digests(data));
    QCOMPARE(sink.Texts.value(3), Digests(data));
}

void TestHashRun::fileChangedWhileRead_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("bars");
    QTest::addColumn<bool>("cold");
    for (bool cold : {false, true}) {
        const char* c = cold ? ", cold" : "";
        QTest::addRow("truncated%s", c)
            << u"truncate"_qs << QStringList({u"bar 0"_qs, u"bar 100"_qs}) << cold;
        QTest::addRow("grown%s", c) << u"grow"_qs << QStringList({u"bar 50"_qs, u"bar 100"_qs, u"bar 100"_qs})
                                    << cold;
        QTest::addRow("touched%s", c)
            << u"touch"_qs << QStringList({u"bar 50"_qs, u"bar 100"_qs, u"bar 100"_qs}) << cold;
        // Both blocks rewritten in place, the modification time put back (`rsync --inplace -t`).
        QTest::addRow("rewritten in place, time put back%s", c)
            << u"in place"_qs << QStringList({u"bar 50"_qs, u"bar 100"_qs, u"bar 100"_qs}) << cold;
    }
}

void TestHashRun::fileChangedWhileRead() {
    // Digests that match neither version of a file, under a size line that is no longer true,
    // give way to the read-failure text.
    QFETCH(QString, change);
    QFETCH(QStringList, bars);
    QFETCH(bool, cold);
    const QString path = Write(Dir_.filePath(u"changing-"_qs + change), Pattern(2 * 6553600));
    if (cold)
        QVERIFY(Evict(path));
    TWorkList work;
    work.FileList << path;
    TRecordingSink sink(work);
    // The header is emitted before the first read of a file of more than one block.
    sink.OnResult = [&](const QString& text) {
        if (!text.startsWith(u"文件名称"_qs))
            return;
        QVERIFY(ChangeFile(path, change, 100, {10, 6553600 + 10}));
    };
    TRunState run;
    THashTask task;
    HashWorker(run, Plain(), work, task, sink, *Pool(2));
    QCOMPARE(sink.Texts,
             QStringList({u"文件名称: "_qs + path,
                          u"读取失败: "_qs + path + u"\r\n错误原因: 文件在读取过程中被修改\r\n"_qs}));
    QCOMPARE(sink.Bars(), bars);
}

namespace {

// Puts `fd` in place of standard input for the scope's life.
class TStandardInputAs {
public:
    explicit TStandardInputAs(int fd) : Saved_(::dup(STDIN_FILENO)) { ::dup2(fd, STDIN_FILENO); }
    ~TStandardInputAs() {
        ::dup2(Saved_, STDIN_FILENO);
        ::close(Saved_);
    }
    TStandardInputAs(const TStandardInputAs&) = delete;
    TStandardInputAs& operator=(const TStandardInputAs&) = delete;

private:
    const int Saved_;
};

} // namespace

void TestHashRun::devicesAndStandardInputAreStreams_data() {
    QTest::addColumn<uint>("mask");
    QTest::newRow("the five") << SeedFive;
    QTest::newRow("fast ones") << FastOnes();
}

void TestHashRun::devicesAndStandardInputAreStreams() {
    // Standard input read from where it stands, its size the bytes read; a device named in the
    // list read to its end; a second "-" finds standard input at its end, as coreutils does.
    QFETCH(uint, mask);
    const QByteArray data = Pattern(HASH_BLOCK_SIZE + 5);
    const QString file = Write(Dir_.filePath(u"input"_qs), data);
    const int fd = ::open(PathToBytes(file).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    QCOMPARE(::lseek(fd, 5, SEEK_SET), off_t(5));
    TStandardInputAs input(fd);
    ::close(fd);
    TWorkList work;
    work.DashIsStandardInput = true;
    work.FileList << u"-"_qs << u"/dev/null"_qs << u"-"_qs;
    TRecordingSink sink(work);
    sink.Options = Plain(mask);
    sink.Options.Size = true;
    TRunState run;
    THashTask task;
    HashWorker(run, sink.Options, work, task, sink, *Pool(3));
    const QString empty = Digests(QByteArray(), mask);
    const QString crlf = u"\r\n"_qs;
    QCOMPARE(sink.Texts,
             QStringList({u"文件名称: -"_qs + crlf + FileSizeLine(HASH_BLOCK_SIZE),
                          Digests(data.mid(5), mask), u"文件名称: /dev/null"_qs + crlf + FileSizeLine(0),
                          empty, u"文件名称: -"_qs + crlf + FileSizeLine(0), empty}));
    // Streams have no size to show a share of; failures and the end come as for any file.
    QCOMPARE(sink.Bars(), QStringList());
    QCOMPARE(sink.Steps.last(), u"end"_qs);

    // Without the mark, "-" is a name like any other; so is the empty one.
    TWorkList plain;
    plain.FileList << Dir_.filePath(u"-"_qs) << QString();
    TRecordingSink plainSink(plain);
    HashWorker(run, Plain(), plain, task, plainSink, *Pool(1));
    QCOMPARE(plainSink.Texts, QStringList({u"打开失败: "_qs + Dir_.filePath(u"-"_qs) +
                                               u"\r\n错误原因: No such file or directory\r\n"_qs,
                                           u"打开失败: \r\n错误原因: No such file or directory\r\n"_qs}));
}

void TestHashRun::stalledStreamIsGivenUpOnStop() {
    // A pipe whose writer never writes nor closes: the Stop is seen all the same.
    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    TStandardInputAs input(pipeFds[0]);
    ::close(pipeFds[0]);
    TWorkList work;
    work.DashIsStandardInput = true;
    work.FileList << u"-"_qs << u"/dev/zero"_qs;
    TRecordingSink sink(work);
    TRunState run;
    THashTask task;
    task.Cancel();
    HashWorker(run, Plain(), work, task, sink, *Pool(2));
    ::close(pipeFds[1]);
    QCOMPARE(sink.Texts, QStringList({u"文件名称: -"_qs, CancelText()}));
    QCOMPARE(sink.Steps.last(), u"end"_qs);

    // A device that never ends stops at the first Stop too.
    TWorkList zero;
    zero.FileList << u"/dev/zero"_qs;
    TRecordingSink zeroSink(zero);
    THashTask later;
    int blocks = 0;
    zeroSink.OnStep = [&] {
        if (zeroSink.Steps.last().startsWith(u"caption"_qs) && ++blocks == 3)
            later.Cancel();
    };
    HashWorker(run, Plain(), zero, later, zeroSink, *Pool(2));
    QCOMPARE(zeroSink.Texts, QStringList({u"文件名称: /dev/zero"_qs, CancelText()}));
}

void TestHashRun::checksumFilesReadOncePerRun() {
    // Files sent alternately from six folders: each folder's list is read once, so what it said
    // at the first read answers for the folder's later files, even once the list is gone.
    constexpr int Folders = 6;
    TWorkList work;
    std::vector<QString> lists;
    for (int round = 0; round < 2; ++round) {
        for (int f = 0; f < Folders; ++f) {
            const QString folder = Dir_.filePath(QStringLiteral("alt%1").arg(f));
            QDir().mkpath(folder);
            work.FileList << folder + QStringLiteral("/file%1").arg(round);
        }
    }
    const QByteArray data = "abc";
    TDigestValue sha;
    {
        THashContext c;
        HashInit(c, Algorithms[AlgSHA256].Id);
        HashUpdate(c, data.constData(), static_cast<std::uint32_t>(data.size()));
        sha = HashFinalKeep(c);
    }
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(sha.Bytes.data()), sha.Length).toHex();
    for (int f = 0; f < Folders; ++f) {
        QByteArray text = hex + "  file0\n" + hex + "  file1\n";
        for (int other = 0; other < 1000; ++other) // names of no file of the run: not kept
            text += hex + "  other" + QByteArray::number(other) + "\n";
        lists.push_back(Write(Dir_.filePath(QStringLiteral("alt%1/SHA256SUMS").arg(f)), text));
    }
    TCompanionFinder finder(work);
    const auto verdicts = [&](int index) {
        TFileOutcome o;
        o.Index = index;
        o.Path = work.FileList.at(index);
        o.Kind = TFileOutcome::Hashed;
        o.Digests[AlgSHA256] = sha;
        o.Computed = 1u << AlgSHA256;
        return finder.Verdicts(o);
    };
    for (int i = 0; i < Folders; ++i) {
        const auto v = verdicts(i);
        QCOMPARE(v.size(), std::size_t(1));
        QCOMPARE(v[0].Kind, TCompanionVerdict::Matches);
    }
    // A second read would find nothing that names the folder's second file.
    for (const QString& list : lists)
        Write(list, "0000000000000000000000000000000000000000000000000000000000000000  elsewhere\n");
    for (int i = Folders; i < 2 * Folders; ++i) {
        const auto v = verdicts(i);
        QCOMPARE(v.size(), std::size_t(1));
        QCOMPARE(v[0].Kind, TCompanionVerdict::Matches);
    }
    // A file the list gains later is looked up afresh: the lists are read again for it.
    work.FileList << Dir_.filePath(u"alt0/elsewhere"_qs);
    const auto v = verdicts(2 * Folders);
    QCOMPARE(v.size(), std::size_t(1));
    QCOMPARE(v[0].Kind, TCompanionVerdict::Differs);
}

QTEST_GUILESS_MAIN(TestHashRun)
#include "tst_hashrun.moc"
