#include "hashrun/Intake.h"
#include "mainwindow/FormOrvel.h"
#include "platform/PathCodec.h"
#include "platform/messaging/MessageChannel.h"
#include "tests/TestSupport.h"
#include "tests/TreeSupport.h"
#include "tests/gui/GuiSupport.h"

#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The names on the view's name lines, in order.
QStringList Names(const TFormOrvel& form) {
    QStringList names;
    for (const QString& line : PlainText(Ui(form).RichEdit1).split(u'\n'))
        if (line.startsWith(u"文件名称: "_qs))
            names << line.mid(6);
    return names;
}

// Drops URLs on the window as a file manager would.
void Drop(TFormOrvel& form, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
}

} // namespace

class TestIntake : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void dropWhileIdleReplacesTheList();
    void dropDuringRunIsHashedByThatRun();
    void dropKeepsItsOrder();
    void dropOfNonFileUrlsAddsNothing();
    void emptyFolderWhileIdle();
    void openDialog();
    void messageRestoresAndBringsToFront();
    void unreachablePathsAreReported_data();
    void unreachablePathsAreReported();
    void intakeDuringScanFollowsIt();
    void runDoesNotEndUnderAScan();
    void windowAnswersDuringLargeScan();
    void closeDuringScan();
    void nothingReachesTheListAfterClose();
    void pathsFromAnotherProcess();
    void linkedFoldersAreListedUnderEveryPath();
    void entriesComeInByteOrder();
    void deepTreesAreListedAndHashed();
    void scanCountsTheBytesOfWhatItLists();

private:
    QTemporaryDir Dir_;
    QString A_, B_, C_, Tree_;
    QString Large_; // 50 folders of 1,000 empty files each
    static constexpr int LargeCount = 50000;
};

void TestIntake::initTestCase() {
    QVERIFY(Dir_.isValid());
    A_ = Write(Dir_.filePath(u"a"_qs), "a");
    B_ = Write(Dir_.filePath(u"b"_qs), "b");
    C_ = Write(Dir_.filePath(u"c"_qs), "c");
    // tree/sub/s1, tree/t1: the sub-folder's file comes first.
    Tree_ = Dir_.filePath(u"tree"_qs);
    QVERIFY(QDir().mkpath(Tree_ + u"/sub"_qs));
    Write(Tree_ + u"/sub/s1"_qs, "s1");
    Write(Tree_ + u"/t1"_qs, "t1");
    Large_ = Dir_.filePath(u"large"_qs);
    for (int folder = 0; folder < LargeCount / 1000; ++folder) {
        const QByteArray path = PathToBytes(Large_) + "/d" + QByteArray::number(folder);
        QVERIFY(QDir().mkpath(PathFromBytes(path)));
        for (int file = 0; file < 1000; ++file) {
            const int fd =
                ::open((path + "/f" + QByteArray::number(file)).constData(), O_WRONLY | O_CREAT, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
    }
}

void TestIntake::dropWhileIdleReplacesTheList() {
    TFormOrvel form({A_});
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    QVERIFY(WaitForEnd(form, ended));
    // A name that is not UTF-8 arrives percent-encoded in the URL and survives.
    const QByteArray odd = PathToBytes(Dir_.path()) + "/odd\xff";
    const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
    Drop(form,
         {QUrl::fromLocalFile(B_), QUrl(u"file://"_qs + QString::fromLatin1(odd.toPercentEncoding("/")))});
    QVERIFY(WaitForEnd(form, ended, 2));
    QCOMPARE(form.WorkList()->FileList.toList(), QStringList({B_, PathFromBytes(odd)}));
    QCOMPARE(Names(form), QStringList({A_, B_, PathFromBytes(odd)}));
    ::unlink(odd.constData());
}

void TestIntake::dropDuringRunIsHashedByThatRun() {
    const QString big = Write(Dir_.filePath(u"big"_qs), QByteArray(16384000, 'x'));
    TFormOrvel form({});
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    bool dropped = false;
    connect(&form, &TFormOrvel::ProgressStepped, [&] {
        if (!dropped) {
            dropped = true;
            form.WMDropFiles({B_});
        }
    });
    form.WMDropFiles({big, A_});
    QVERIFY(WaitForEnd(form, ended));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(Names(form), QStringList({big, A_, B_}));
    QCOMPARE(form.WorkList()->FileList.toList(), QStringList({big, A_, B_}));
}

void TestIntake::dropKeepsItsOrder() {
    TFormOrvel form({});
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    Drop(form, {QUrl::fromLocalFile(A_), QUrl::fromLocalFile(Tree_), QUrl::fromLocalFile(C_)});
    QVERIFY(WaitForEnd(form, ended));
    QCOMPARE(form.WorkList()->FileList.toList(),
             QStringList({A_, Tree_ + u"/sub/s1"_qs, Tree_ + u"/t1"_qs, C_}));
}

void TestIntake::dropOfNonFileUrlsAddsNothing() {
    TFormOrvel form({});
    Drop(form, {QUrl(u"https://example.invalid/x"_qs)});
    QVERIFY(!form.IsRunning());
    QVERIFY(!Ui(form).RichEdit1->isEnabled()); // still the hint
}

void TestIntake::emptyFolderWhileIdle() {
    const QString empty = Dir_.filePath(u"empty"_qs);
    QVERIFY(QDir().mkpath(empty));
    TFormOrvel form({A_});
    const TControls ui(form);
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    QVERIFY(WaitForEnd(form, ended));
    const QString before = PlainText(ui.RichEdit1);
    form.WMDropFiles({empty});
    QVERIFY(WaitForEnd(form, ended, 2));
    QVERIFY(form.WorkList()->FileList.isEmpty());
    QCOMPARE(PlainText(ui.RichEdit1), before);
}

void TestIntake::openDialog() {
    TFormOrvel form({A_});
    const TControls ui(form);
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    QVERIFY(WaitForEnd(form, ended));
    form.OpenDialogHook = [](QStringList&) { return false; };
    QTest::mouseClick(ui.Btn_Browse, Qt::LeftButton);
    QCOMPARE(form.WorkList()->FileList.toList(), QStringList{A_});
    QVERIFY(!form.IsRunning());
    // Picked files are taken as they are, in the dialog's order.
    form.OpenDialogHook = [&](QStringList& files) {
        files = {C_, B_};
        return true;
    };
    QTest::mouseClick(ui.Btn_Browse, Qt::LeftButton);
    QVERIFY(WaitForEnd(form, ended, 2));
    QCOMPARE(form.WorkList()->FileList.toList(), QStringList({C_, B_}));
}

void TestIntake::messageRestoresAndBringsToFront() {
    TFormOrvel form({});
    form.showMinimized();
    QVERIFY(form.isMinimized());
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    form.WMCopyData(PathToBytes(Tree_));
    QVERIFY(!form.isMinimized());
    QVERIFY(WaitForEnd(form, ended));
    QCOMPARE(Names(form), QStringList({Tree_ + u"/sub/s1"_qs, Tree_ + u"/t1"_qs}));
}

void TestIntake::unreachablePathsAreReported_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("link");
    for (const QString& way : {u"command line"_qs, u"message"_qs, u"drop"_qs, u"browse"_qs}) {
        QTest::addRow("%s, missing", qPrintable(way)) << way << false;
        QTest::addRow("%s, dangling link", qPrintable(way)) << way << true;
    }
}

// Every way in follows one rule, a folder is scanned and anything else is listed, so a path that
// cannot be reached is always reported.
void TestIntake::unreachablePathsAreReported() {
    QFETCH(QString, way);
    QFETCH(bool, link);
    const QString path = Dir_.filePath(link ? u"dangling"_qs : u"missing"_qs);
    if (link && !QFileInfo(path).isSymLink())
        QVERIFY(QFile::link(Dir_.filePath(u"nowhere"_qs), path));
    TFormOrvel form(way == u"command line"_qs ? QStringList{path} : QStringList{});
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    if (way == u"message"_qs) {
        form.WMCopyData(PathToBytes(path));
    } else if (way == u"drop"_qs) {
        Drop(form, {QUrl::fromLocalFile(path)});
    } else if (way == u"browse"_qs) {
        form.OpenDialogHook = [&](QStringList& files) {
            files = {path};
            return true;
        };
        Ui(form).Btn_Browse->click();
    }
    QVERIFY(WaitForEnd(form, ended));
    QCOMPARE(form.WorkList()->FileList.toList(), QStringList{path});
    QCOMPARE(PlainText(Ui(form).RichEdit1),
             u"打开失败: "_qs + path + u"\n错误原因: No such file or directory\n"_qs);
}

void TestIntake::intakeDuringScanFollowsIt() {
    // A drop and a message that come while a drop's folder is still being listed wait for it:
    // their entries follow the folder's, in the order they came, and the one run hashes all.
    TFormOrvel form({});
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    QSemaphore taken;
    // On the scan's thread: the test's checks wait for the window's.
    bool held = false, released = false;
    TIntakeScan::BatchHook = [&] {
        if (!std::exchange(held, true))
            released = taken.tryAcquire(1, 60000);
    };
    const auto unhook = qScopeGuard([] { TIntakeScan::BatchHook = {}; });
    QTimer::singleShot(0, &form, [&] {
        QVERIFY(form.IsScanning());
        form.WMDropFiles({A_});
        form.WMCopyData(PathToBytes(B_));
        taken.release();
    });
    form.WMDropFiles({Tree_});
    QVERIFY(WaitForEnd(form, ended));
    QVERIFY(released);
    QCOMPARE(form.WorkList()->FileList.toList(),
             QStringList({Tree_ + u"/sub/s1"_qs, Tree_ + u"/t1"_qs, A_, B_}));
    QCOMPARE(Names(form), form.WorkList()->FileList.toList());
    QCOMPARE(ended.count(), 1);
}

void TestIntake::runDoesNotEndUnderAScan() {
    // A drop that joins a run: however the run's end falls against the scan, the run hashes the
    // dropped files after its own, once each, and no second run starts over the whole list.
    const QString many = Dir_.filePath(u"many"_qs);
    QVERIFY(QDir().mkpath(many));
    QStringList files;
    for (int i = 0; i < 300; ++i)
        files << Write(many + QStringLiteral("/f%1").arg(i), QByteArray::number(i));
    TFormOrvel form({});
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    form.WorkList()->FileList << A_;
    form.StartHash();
    form.WMDropFiles({many});
    QVERIFY(WaitForEnd(form, ended));
    QCOMPARE(ended.count(), 1);
    const QStringList names = Names(form);
    QCOMPARE(names.size(), 301);
    QCOMPARE(names.first(), A_);
    QCOMPARE(QSet<QString>(names.begin() + 1, names.end()), QSet<QString>(files.begin(), files.end()));
}

void TestIntake::windowAnswersDuringLargeScan() {
    // The scan is held after its first batch until a timer of the window has fired: were the
    // folder listed on the window's thread, the timer could not fire before the scan's end.
    TFormOrvel form({});
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    QSemaphore fired;
    // On the scan's thread: the test's checks wait for the window's.
    bool held = false, released = false;
    TIntakeScan::BatchHook = [&] {
        if (!std::exchange(held, true))
            released = fired.tryAcquire(1, 60000);
    };
    const auto unhook = qScopeGuard([] { TIntakeScan::BatchHook = {}; });
    bool scanning = false;
    qsizetype listed = -1;
    QTimer::singleShot(0, &form, [&] {
        scanning = form.IsScanning();
        listed = form.WorkList()->Count();
        // The run is stopped; the scan goes on and lists the whole tree, for a Start later.
        form.Btn_StopClick();
        fired.release();
    });
    form.WMDropFiles({Large_});
    QVERIFY(WaitForEnd(form, ended));
    QTRY_VERIFY_WITH_TIMEOUT(!form.IsScanning(), 120000);
    QVERIFY(released);
    QVERIFY(scanning);
    QVERIFY(listed < LargeCount);
    // The whole tree, in the scan's order: folders by name in byte order, their files likewise.
    const QStringList list = form.WorkList()->FileList.toList();
    QCOMPARE(list.size(), LargeCount);
    QStringList folders, files;
    for (int i = 0; i < LargeCount / 1000; ++i)
        folders << QStringLiteral("d%1").arg(i);
    for (int i = 0; i < 1000; ++i)
        files << QStringLiteral("f%1").arg(i);
    folders.sort();
    files.sort();
    QStringList expected;
    for (const QString& folder : folders)
        for (const QString& file : files)
            expected << Large_ + u'/' + folder + u'/' + file;
    QCOMPARE(list, expected);
}

void TestIntake::closeDuringScan() {
    // A close during a scan cancels it and takes effect once it has stopped; nothing hangs, and
    // the list and the run are gone.
    TFormOrvel form({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The scan, at its first batch, waits for the close; the close waits for the scan to be there,
    // so it comes while the scan runs whichever thread is first.
    QSemaphore atBatch, asked;
    bool held = false, released = false;
    TIntakeScan::BatchHook = [&] {
        if (std::exchange(held, true))
            return;
        atBatch.release();
        released = asked.tryAcquire(1, 60000);
    };
    const auto unhook = qScopeGuard([] { TIntakeScan::BatchHook = {}; });
    bool closed = true, reached = false;
    QTimer::singleShot(0, &form, [&] {
        reached = atBatch.tryAcquire(1, 60000);
        closed = form.close();
        // Taken no more, even though the scan has not ended yet.
        form.WMDropFiles({A_});
        asked.release();
    });
    form.WMDropFiles({Large_});
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 120000);
    QVERIFY(reached);
    QVERIFY(released);
    QVERIFY(!closed);
    QCOMPARE(form.WorkList(), nullptr);
    QVERIFY(!form.IsRunning());
    QVERIFY(!form.IsScanning());
}

void TestIntake::nothingReachesTheListAfterClose() {
    TFormOrvel form({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.close();
    form.WMDropFiles({A_});
    form.WMCopyData(PathToBytes(A_));
    form.OpenDialogHook = [&](QStringList& files) {
        files = {A_};
        return true;
    };
    form.Btn_BrowseClick();
    QCOMPARE(form.WorkList(), nullptr);
    QVERIFY(!form.IsRunning());
}

void TestIntake::pathsFromAnotherProcess() {
    // A real client over the socket, as the file manager's action runs it: one message per path,
    // in order, and the texts appear in the view.
    TFormOrvel form({});
    QVERIFY(form.MessageServer()->IsListening());
    QProcess send;
    QSignalSpy finished(&send, &QProcess::finished);
    send.start(QStringLiteral(ORVEL_SEND), {A_, Tree_, B_});
    // The event loop runs meanwhile: the window acknowledges each path as it takes it.
    QVERIFY(finished.wait(60000));
    QCOMPARE(send.exitCode(), 0);
    const QStringList expected = {A_, Tree_ + u"/sub/s1"_qs, Tree_ + u"/t1"_qs, B_};
    QTRY_COMPARE_WITH_TIMEOUT(Names(form), expected, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!form.IsRunning(), 120000);
    // Once the window has closed it listens no more.
    form.close();
    QVERIFY(!form.MessageServer()->IsListening());
}

void TestIntake::linkedFoldersAreListedUnderEveryPath() {
    // real/ is reached directly and through two links; x/ and y/ link to each other; real/up and
    // real/self lead back to folders being scanned. Each path is listed, each loop ends.
    const QString root = Dir_.filePath(u"links"_qs);
    for (const QString& sub : {u"a"_qs, u"b"_qs, u"real"_qs, u"x"_qs, u"y"_qs})
        QVERIFY(QDir().mkpath(root + u'/' + sub));
    Write(root + u"/real/f"_qs, "f");
    Write(root + u"/x/g"_qs, "g");
    Write(root + u"/y/h"_qs, "h");
    const std::pair<const char*, const char*> links[] = {{"a/toReal", "../real"}, {"b/toReal", "../real"},
                                                         {"real/up", ".."},       {"real/self", "."},
                                                         {"x/toY", "../y"},       {"y/toX", "../x"}};
    for (const auto& [link, target] : links)
        QCOMPARE(::symlink(target, PathToBytes(root + u'/' + QString::fromLatin1(link)).constData()), 0);
    QStringList list;
    AddFolderFiles(root, list, {});
    QStringList expected;
    for (const char* path : {"a/toReal/f", "b/toReal/f", "real/f", "x/toY/h", "x/g", "y/toX/g", "y/h"})
        expected << root + u'/' + QString::fromLatin1(path);
    QCOMPARE(list, expected);
}

void TestIntake::entriesComeInByteOrder() {
    // Each folder's entries sorted by their bytes, as "LC_ALL=C ls" shows them; sub-folders'
    // files still come before the folder's own.
    const QByteArray root = PathToBytes(Dir_.filePath(u"order"_qs));
    QVERIFY(QDir().mkpath(PathFromBytes(root)));
    const auto removal = qScopeGuard([&root] { RemoveTree(PathFromBytes(root)); });
    const QByteArrayList files = {"b", "B",  "a",           "_x",      "Z",   "10",
                                  "9", ".h", "caf\xc3\xa9", "caf\xff", "cafe"};
    for (const QByteArray& folder : {QByteArray("/s"), QByteArray("/S"), QByteArray("/_s"), QByteArray()}) {
        QVERIFY(folder.isEmpty() || ::mkdir(root + folder, 0755) == 0);
        const int fd = ::open(root + folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        for (const QByteArray& file : files)
            QVERIFY(WriteIn(fd, file.constData(), file));
        ::close(fd);
    }
    QStringList list;
    AddFolderFiles(PathFromBytes(root), list, {});
    const QByteArrayList sorted = {".h", "10", "9",    "B",           "Z",      "_x",
                                   "a",  "b",  "cafe", "caf\xc3\xa9", "caf\xff"};
    QStringList expected;
    for (const QByteArray& folder : {QByteArray("/S"), QByteArray("/_s"), QByteArray("/s"), QByteArray()})
        for (const QByteArray& file : sorted)
            expected << PathFromBytes(root + folder + '/' + file);
    QCOMPARE(list, expected);
}

void TestIntake::deepTreesAreListedAndHashed() {
    // 10,000 nested folders, a file at the bottom and one just past PATH_MAX: both are listed,
    // and the run reads them whole.
    const QString root = Dir_.filePath(u"deep"_qs);
    QVERIFY(QDir().mkpath(root));
    const int top = ::open(PathToBytes(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(top >= 0);
    const auto removal = qScopeGuard([&root] { RemoveChain(PathToBytes(root), "d"); });
    QByteArray upper = PathToBytes(root);
    const int middle = MakeChain(top, "d", PATH_MAX / 2 + 10, upper);
    ::close(top);
    QVERIFY(middle >= 0);
    QVERIFY(WriteIn(middle, "mid", "middle"));
    QByteArray lower;
    const int bottom = MakeChain(middle, "d", 10000 - (PATH_MAX / 2 + 10), lower);
    ::close(middle);
    QVERIFY(bottom >= 0);
    QVERIFY(WriteIn(bottom, "end", "bottom"));
    ::close(bottom);
    const QStringList expected = {PathFromBytes(upper + lower + "/end"), PathFromBytes(upper + "/mid")};
    QVERIFY(upper.size() > PATH_MAX);

    TFormOrvel form({root});
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    QVERIFY(WaitForEnd(form, ended));
    QCOMPARE(form.WorkList()->FileList.toList(), expected);
    QCOMPARE(Names(form), expected);
    const QString report = PlainText(Ui(form).RichEdit1);
    QVERIFY(!report.contains(u"打开失败"_qs));
    QVERIFY(report.contains(Digests("bottom").replace(u"\r\n"_qs, u"\n"_qs)));
    QVERIFY(report.contains(Digests("middle").replace(u"\r\n"_qs, u"\n"_qs)));
}

void TestIntake::scanCountsTheBytesOfWhatItLists() {
    // The run's progress in bytes is measured against what the scan counts: at every batch the
    // list's bytes are those of the regular files in it, links followed, anything else nothing.
    const QString root = Dir_.filePath(u"sized"_qs);
    // Nothing of it (a FIFO would hold a run that opens it) stays for another test.
    const auto remove = qScopeGuard([root] { QDir(root).removeRecursively(); });
    QHash<QString, qint64> sizes;
    // Handed over a batch at a time: folders of 500 files, more than two batches in all.
    for (int i = 0; i < 3000; ++i) {
        const QString folder = root + QStringLiteral("/many/d%1").arg(i / 500);
        if (i % 500 == 0)
            QVERIFY(QDir().mkpath(folder));
        sizes[Write(folder + QStringLiteral("/f%1").arg(i), QByteArray(i % 37, 'x'))] = i % 37;
    }
    sizes[Write(root + u"/big"_qs, QByteArray(100000, 'y'))] = 100000;
    QVERIFY(QFile::link(root + u"/big"_qs, root + u"/link"_qs));
    sizes[root + u"/link"_qs] = 100000;
    QVERIFY(::mkfifo(PathToBytes(root + u"/fifo"_qs).constData(), 0600) == 0);
    sizes[root + u"/fifo"_qs] = 0;
    QVERIFY(QFile::link(root + u"/gone"_qs, root + u"/dangling"_qs));
    sizes[root + u"/dangling"_qs] = 0;
    sizes[Write(Dir_.filePath(u"named"_qs), "named")] = 5;
    sizes[Dir_.filePath(u"missing"_qs)] = 0;

    TWorkList work;
    bool right = true;
    int batches = 0;
    const auto count = [&] {
        std::lock_guard lock(work.FileListLock);
        qint64 expected = 0;
        for (const QString& path : work.FileList.toList())
            expected += sizes.value(path, -1000000);
        right = right && expected == work.BytesListed;
        ++batches;
    };
    TIntakeScan::BatchHook = count; // on the scan's thread, after each batch is in the list
    const auto unhook = qScopeGuard([] { TIntakeScan::BatchHook = {}; });
    QSemaphore done;
    {
        TIntakeScan scan(work, {root, Dir_.filePath(u"named"_qs), Dir_.filePath(u"missing"_qs)},
                         [&] { done.release(); });
        QVERIFY(done.tryAcquire(1, 60000));
    }
    QCOMPARE(work.FileList.size(), sizes.size());
    QVERIFY(batches >= 3);
    QVERIFY(right);
    qint64 total = 0;
    for (const qint64 size : sizes)
        total += size;
    QCOMPARE(work.BytesListed, total);
    QVERIFY(total > 200000);
}

QTEST_MAIN(TestIntake)
#include "tst_intake.moc"
