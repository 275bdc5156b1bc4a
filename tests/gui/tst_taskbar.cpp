#include "mainwindow/FormOrvel.h"
#include "platform/session/TaskbarProgress.h"
#include "tests/gui/GuiSupport.h"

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
    void OnUpdate(const QString& uri, const QVariantMap& properties) {
        Uris << uri;
        Progress << properties.value(QStringLiteral("progress")).toDouble();
        Visible << properties.value(QStringLiteral("progress-visible")).toBool();
        Q_EMIT Received();
    }
};

class TestTaskbar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void launcherSignal();
    void windowMirrorsTheBar();
    void noBusGivesNoTaskbar();
};

void TestTaskbar::launcherSignal() {
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a session bus (run under dbus-run-session)");
    TLauncherListener listener;
    QVERIFY(listener.Listen());
    QSignalSpy received(&listener, &TLauncherListener::Received);
    const auto taskbar = CreateTaskbarList();
    QVERIFY(taskbar);
    taskbar->SetProgressValue(40, 100);
    QVERIFY(received.wait(30000));
    QCOMPARE(listener.Uris, QStringList{u"application://tavrin.desktop"_qs});
    QCOMPARE(listener.Progress, QList<double>{0.4});
    QCOMPARE(listener.Visible, QList<bool>{true});
}

void TestTaskbar::windowMirrorsTheBar() {
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a session bus (run under dbus-run-session)");
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        QFile f(dir.filePath(QString::number(i)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abc");
        paths << f.fileName();
    }
    TLauncherListener listener;
    QVERIFY(listener.Listen());
    TFormOrvel form(paths);
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    QVERIFY(ended.wait(120000));
    while (listener.Progress.size() < 3)
        QVERIFY(QSignalSpy(&listener, &TLauncherListener::Received).wait(30000));
    QCOMPARE(listener.Progress, QList<double>({0.33, 0.67, 1.0}));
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
    f.close();
    TFormOrvel form({f.fileName()});
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    QVERIFY(ended.wait(120000));
    QCOMPARE(Ui(form).ProgressBar->value(), 100);
}

QTEST_MAIN(TestTaskbar)
#include "tst_taskbar.moc"
