/*
 * Checks how the progress of a run reaches the desktop's dock and the window's caption. The bus
 * tests put a listener on the session bus, set progress directly or run a real window over
 * temporary files, and compare the shares that arrive. Without a bus the window has to finish its
 * run all the same, so one environment runs either the two bus tests or the no-bus one and skips
 * the rest. The table-driven tests call the caption's static functions and need no window.
 */
#include "mainwindow/FormOrvel.h"
#include "mainwindow/ProgressCaption.h"
#include "platform/session/TaskbarProgress.h"
#include "tests/TestSupport.h"
#include "tests/gui/GuiSupport.h"
#include "utils/Language.h"

#include <QDBusConnection>
#include <QFile>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrin;
using namespace tavrin::test;

// Listens on the session bus for the launcher-entry signal, as a dock or panel would.
class TLauncherListener : public QObject {
    Q_OBJECT
public:
    bool Listen() {
        // The empty service and path match any sender, so the test need not know the name or
        // object path the signal comes from. The slot is matched by its signature string, so
        // changing the parameters of OnUpdate breaks the connection at run time, not at build
        // time.
        return QDBusConnection::sessionBus().connect(
            QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), this, SLOT(OnUpdate(QString, QVariantMap)));
    }
    QStringList Uris;
    QList<double> Progress;
    QList<bool> Visible;
Q_SIGNALS:
    void Received();
public Q_SLOTS:
    // The three lists grow together, so one index describes one signal. A property that is absent
    // reads as 0 or false. Received comes last, so whoever waits on it finds the values already
    // stored.
    void OnUpdate(const QString& uri, const QVariantMap& properties) {
        Uris << uri;
        Progress << properties.value(QStringLiteral("progress")).toDouble();
        Visible << properties.value(QStringLiteral("progress-visible")).toBool();
        Q_EMIT Received();
    }
};

// Qt Test runs the private slots in order of declaration and pairs each _data slot with the test
// of the same name, which then runs once per row.
class TestTaskbar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void launcherSignal();
    void windowShowsBytesOnTheTaskbar();
    void noBusGivesNoTaskbar();
    void captionWording_data();
    void captionWording();
    void byteShare_data();
    void byteShare();
};

void TestTaskbar::launcherSignal() {
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a session bus (run under dbus-run-session)");
    TLauncherListener listener;
    // Listening starts before the taskbar object exists, because a bus signal sent earlier is not
    // delivered later.
    QVERIFY(listener.Listen());
    QSignalSpy received(&listener, &TLauncherListener::Received);
    const auto taskbar = CreateTaskbarList();
    QVERIFY(taskbar);
    taskbar->SetProgressValue(40, 100);
    QVERIFY(received.wait(30000));
    // Whole lists are compared, so a second signal received by now would fail the test too.
    QCOMPARE(listener.Uris, QStringList{u"application://tavrin.desktop"_qs});
    QCOMPARE(listener.Progress, QList<double>{0.4});
    QCOMPARE(listener.Visible, QList<bool>{true});
}

void TestTaskbar::windowShowsBytesOnTheTaskbar() {
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a session bus (run under dbus-run-session)");
    // A file of two and a half blocks, then one of 3 bytes: by files the bar reads 20 and 40
    // after the first two blocks, by bytes the taskbar 40 and 80; each block is shown before the
    // next is read, so neither value is skipped.
    QTemporaryDir dir;
    // Two and a half blocks make a block 6,553,600 bytes. Of 16,384,003 bytes in all, one block is
    // just under 40 percent, which rounds to 40.
    const QString big = Write(dir.filePath(u"big"_qs), QByteArray(16384000, 'x'));
    const QString small = Write(dir.filePath(u"small"_qs), "abc");
    TLauncherListener listener;
    QVERIFY(listener.Listen());
    TFormOrvel form({big, small});
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    QVERIFY(ended.wait(120000));
    // The bus may deliver signals after the run has ended, so this waits for the final 1.0. Each
    // pass needs a further signal within 30 seconds, or the test fails.
    while (listener.Progress.isEmpty() || listener.Progress.last() != 1.0)
        QVERIFY(QSignalSpy(&listener, &TLauncherListener::Received).wait(30000));
    QVERIFY2(listener.Progress.size() >= 3, qPrintable(QString::number(listener.Progress.size())));
    // Only the first two values are fixed here; how many follow is left open.
    QCOMPARE(listener.Progress.mid(0, 2), QList<double>({0.4, 0.8}));
    QCOMPARE(Ui(form).ProgressBar->value(), 100);
}

void TestTaskbar::noBusGivesNoTaskbar() {
    if (QDBusConnection::sessionBus().isConnected())
        QSKIP("runs without a session bus");
    QVERIFY(!CreateTaskbarList());
    // The window runs the same without it.
    QTemporaryDir dir;
    QFile f(dir.filePath(u"x"_qs));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    // Closing flushes the byte to disk before the window reads the file.
    f.close();
    TFormOrvel form({f.fileName()});
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    QVERIFY(ended.wait(120000));
    QCOMPARE(Ui(form).ProgressBar->value(), 100);
}

void TestTaskbar::captionWording_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("listed");
    QTest::addColumn<qint64>("bytesDone");
    QTest::addColumn<qint64>("bytesListed");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("caption");
    // Sizes are binary although the captions say MB and GB.
    const qint64 MiB = 1048576, GiB = 1024 * MiB;
    QTest::newRow("sizes unknown: the seed's caption")
        << QString() << 0LL << 1LL << 0LL << 0LL << 5.0 << u"0/1"_qs;
    QTest::newRow("before a second: no rate yet")
        << QString() << 0LL << 1LL << MiB << 4 * GiB << 0.5 << u"0/1  1.00 MB / 4.00 GB"_qs;
    QTest::newRow("nothing read yet")
        << QString() << 0LL << 1LL << 0LL << 4 * GiB << 3.0 << u"0/1  0 字节 / 4.00 GB"_qs;
    QTest::newRow("rate and time left") << QString() << 0LL << 1LL << GiB << 4 * GiB << 2.0
                                        << u"0/1  1.00 GB / 4.00 GB  512 MB/秒  剩余 0:06"_qs;
    QTest::newRow("rate and time left, English") << u"en"_qs << 0LL << 1LL << GiB << 4 * GiB << 2.0
                                                 << u"0/1  1.00 GB of 4.00 GB  512 MB/s  0:06 left"_qs;
    // 10 MiB in 10 seconds is 1 MiB/s; the remaining 102,390 MiB take 102,390 seconds, which is
    // 28:26:30.
    QTest::newRow("hours left") << QString() << 3LL << 40LL << 10 * MiB << 100 * GiB << 10.0
                                << u"3/40  10.0 MB / 100 GB  1.00 MB/秒  剩余 28:26:30"_qs;
    // 400 bytes left at 250 a second take 1.6 seconds, shown as 0:02.
    QTest::newRow("bytes, seconds rounded up") << QString() << 1LL << 2LL << 500LL << 900LL << 2.0
                                               << u"1/2  500 字节 / 900 字节  250 字节/秒  剩余 0:02"_qs;
    QTest::newRow("bytes, English") << u"en"_qs << 1LL << 2LL << 500LL << 900LL << 2.0
                                    << u"1/2  500 bytes of 900 bytes  250 bytes/s  0:02 left"_qs;
    // Sizes are cut, not rounded: 80,000,000 bytes are 76.29 MiB and read 76.2.
    QTest::newRow("many small files") << QString() << 1234LL << 20000LL << 80000000LL << 81920000LL << 1.0
                                      << u"1234/20000  76.2 MB / 78.1 MB  76.2 MB/秒  剩余 0:01"_qs;
    QTest::newRow("a file grew: no time left")
        << QString() << 5LL << 5LL << 2 * GiB << GiB << 4.0 << u"5/5  2.00 GB / 1.00 GB  512 MB/秒"_qs;
}

void TestTaskbar::captionWording() {
    QFETCH(QString, language);
    QFETCH(qint64, done);
    QFETCH(qint64, listed);
    QFETCH(qint64, bytesDone);
    QFETCH(qint64, bytesListed);
    QFETCH(double, seconds);
    QFETCH(QString, caption);
    InstallLanguage(language);
    const QString text = TProgressCaption::Text(done, listed, bytesDone, bytesListed, seconds);
    // The language is put back before the comparison, since a failing QCOMPARE returns at once and
    // would leave it set for later tests.
    InstallLanguage(QString());
    QCOMPARE(text, caption);
}

void TestTaskbar::byteShare_data() {
    QTest::addColumn<qint64>("bytesDone");
    QTest::addColumn<qint64>("bytesListed");
    QTest::addColumn<int>("share"); // -1: none
    QTest::newRow("nothing listed") << 0LL << 0LL << -1;
    QTest::newRow("none read") << 0LL << 100LL << 0;
    QTest::newRow("a quarter") << 50LL << 200LL << 25;
    QTest::newRow("to the nearest") << 2LL << 3LL << 67;
    // Plain rounding would give 100 here; 100 is kept for when every listed byte has been read.
    QTest::newRow("all but a byte is not all") << (4LL << 30) - 1 << (4LL << 30) << 99;
    QTest::newRow("all") << 200LL << 200LL << 100;
    QTest::newRow("files grew") << 300LL << 200LL << 100;
}

void TestTaskbar::byteShare() {
    QFETCH(qint64, bytesDone);
    QFETCH(qint64, bytesListed);
    QFETCH(int, share);
    const std::optional<std::int64_t> got = TProgressCaption::ByteShare(bytesDone, bytesListed);
    // An empty result becomes -1, which no real share in the table uses.
    QCOMPARE(got ? static_cast<int>(*got) : -1, share);
}

QTEST_MAIN(TestTaskbar)
#include "tst_taskbar.moc"
