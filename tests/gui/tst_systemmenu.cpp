#include "mainwindow/FormOrvel.h"
#include "platform/PathCodec.h"
#include "platform/messaging/MessageChannel.h"
#include "platform/registration/ExtensionRecord.h"
#include "tests/NautilusSupport.h"
#include "tests/TestSupport.h"
#include "tests/gui/GuiSupport.h"
#include "utils/ShellHelpers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Where Send To puts its launcher: the user's applications folder.
QString LauncherPath() {
    return qEnvironmentVariable("XDG_DATA_HOME") + u"/applications/计算Hash值.desktop"_qs;
}

} // namespace

class TestSystemMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void items();
    void menuButton();
    void secondWindowShowsItself();
    void sendToBothWays();
    void launcherNeverTakesOver_data();
    void launcherNeverTakesOver();
    void launcherOfThatNameElsewhere();
    void launcherForAwkwardPaths_data();
    void launcherForAwkwardPaths();
    void stayOnTopTwice();
    void about();
    void contextMenuAsAdministrator();
    void contextMenuThroughPkexec_data();
    void contextMenuThroughPkexec();
    void windowClosedWhileTheHelperRuns();
    void contextMenuResults_data();
    void contextMenuResults();
    void cleanup();
    void fileManagerActionHashesTheSelection_data();
    void fileManagerActionHashesTheSelection();

private:
    bool Validates(const QString& path);
    bool Registered() const { return IsExtensionRegistered(MachineDataFolder()); }
    // The registering tests stand this test's folder in for the machine-wide one, which the
    // system takes only from root. As another user it takes its own, which no test may touch.
    bool OwnMachineFolder() const {
        return QString::fromStdString(MachineDataFolder()) == Home_.filePath(u"share"_qs);
    }
    // What the stand-in pkexec was last run with; empty when it was not run.
    QStringList PkexecArguments();
    QTemporaryDir Home_;
    QString PkexecRecord_;
};

void TestSystemMenu::initTestCase() {
    // Launchers and settings of this test's own.
    QVERIFY(Home_.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(Home_.filePath(u"data"_qs)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home_.filePath(u"config"_qs)));
    // The machine-wide folders of the extension, and a channel of this test's own.
    for (const char* name : {"share", "run"})
        QVERIFY(QDir().mkpath(Home_.filePath(QString::fromLatin1(name))));
    QFile::setPermissions(Home_.filePath(u"run"_qs),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_DIRS", QFile::encodeName(Home_.filePath(u"share"_qs)));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Home_.filePath(u"run"_qs)));
    // A stand-in pkexec first on PATH: records its arguments, then runs them (as the caller),
    // or answers as a declined or failed authorisation does.
    QVERIFY(QDir().mkpath(Home_.filePath(u"bin"_qs)));
    PkexecRecord_ = Home_.filePath(u"pkexec.args"_qs);
    Write(Home_.filePath(u"bin/pkexec"_qs), "#!/bin/sh\n"
                                            "printf '%s\\n' \"$@\" >\"$PKEXEC_RECORD\"\n"
                                            "case \"$PKEXEC_ANSWER\" in\n"
                                            "accept) exec \"$@\" ;;\n"
                                            "hold) read -r _ <\"$PKEXEC_HOLD\"; exec \"$@\" ;;\n"
                                            "decline) exit 126 ;;\n"
                                            "*) exit 127 ;;\n"
                                            "esac\n");
    QFile::setPermissions(Home_.filePath(u"bin/pkexec"_qs), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    qputenv("PKEXEC_RECORD", QFile::encodeName(PkexecRecord_));
    qputenv("PATH", QFile::encodeName(Home_.filePath(u"bin"_qs)) + ":" + qgetenv("PATH"));
}

QStringList TestSystemMenu::PkexecArguments() {
    QFile f(PkexecRecord_);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList args = QString::fromUtf8(f.readAll()).split(u'\n');
    args.removeLast();
    f.remove();
    return args;
}

bool TestSystemMenu::Validates(const QString& path) {
    const QString tool = QStandardPaths::findExecutable(u"desktop-file-validate"_qs);
    if (tool.isEmpty())
        return true; // not installed here: nothing to check against
    QProcess p;
    p.start(tool, {path});
    return p.waitForFinished(60000) && p.exitCode() == 0 && p.readAllStandardOutput().isEmpty();
}

void TestSystemMenu::items() {
    TFormOrvel form({});
    const TControls ui(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QStringList texts;
    for (const QAction* a : ui.SystemMenu->actions())
        texts << (a->isSeparator() ? u"-"_qs : a->text());
    QCOMPARE(texts, QStringList({u"还原(&R)"_qs, u"移动(&M)"_qs, u"大小(&S)"_qs, u"最小化(&N)"_qs,
                                 u"最大化(&X)"_qs, u"-"_qs, u"关闭(&C)\tAlt+F4"_qs, u"-"_qs,
                                 u"增加右键菜单(&R)"_qs, u"增加发送菜单(&T)"_qs, u"窗口置顶(&O)"_qs,
                                 u"浏览文件夹(&D)..."_qs, u"核对校验文件(&K)..."_qs, u"审计文件夹…"_qs,
                                 u"自动核对校验文件(&V)"_qs, u"签名密钥(&G)..."_qs, u"关于(&A)"_qs}));
    // The shield on the command that needs an administrator, and only there.
    for (const QAction* a : ui.SystemMenu->actions())
        QCOMPARE(!a->icon().isNull(), a->data().toUInt() == TFormOrvel::IDM_CONTEXTMENU);
    QTest::keyClick(ui.Ed_ComText, Qt::Key_Space, Qt::AltModifier);
    QTRY_VERIFY(ui.SystemMenu->isVisible());
    ui.SystemMenu->close();
    QVERIFY(form.isVisible()); // Alt+Space is not Esc
}

void TestSystemMenu::menuButton() {
    TFormOrvel form({});
    const TControls ui(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A visible button, named for screen readers, between Save and Stop in the Tab order.
    auto* button = Named<QPushButton>(form, "Btn_Menu");
    QVERIFY(button->isVisible());
    QCOMPARE(button->accessibleName(), u"窗口菜单"_qs);
    QVERIFY(button->geometry().left() >= ui.Btn_Save->geometry().right());
    QVERIFY(button->geometry().right() <= ui.Btn_Stop->geometry().left());
    QCOMPARE(ui.Btn_Save->nextInFocusChain(), button);
    // By the keyboard alone: Tab to it and Space, or Alt+M from anywhere; the first command is
    // then ready for Enter. The same menu as Alt+Space.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    QTRY_VERIFY(ui.SystemMenu->isVisible());
    // (Restore is disabled while the window is neither maximised nor minimised.)
    QTRY_COMPARE(ui.SystemMenu->activeAction(), ui.SystemMenu->actions().at(1));
    ui.SystemMenu->close();
    ui.Ed_ComText->setFocus();
    QTest::keyClick(ui.Ed_ComText, Qt::Key_M, Qt::AltModifier);
    QTRY_VERIFY(ui.SystemMenu->isVisible());
    // Down to the folder command and Enter: the folder picked is hashed.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(u"in/deeper"_qs)));
    Write(dir.filePath(u"in/a.txt"_qs), "a");
    Write(dir.filePath(u"in/deeper/b.txt"_qs), "b");
    QStringList asked;
    form.FolderDialogHook = [&](QStringList& folders) {
        folders = {dir.filePath(u"in"_qs)};
        asked << folders;
        return true;
    };
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    while (ui.SystemMenu->activeAction()->data().toUInt() != TFormOrvel::IDM_BROWSEFOLDER)
        QTest::keyClick(ui.SystemMenu, Qt::Key_Down);
    QTest::keyClick(ui.SystemMenu, Qt::Key_Return);
    QTRY_COMPARE(asked.size(), 1);
    QVERIFY(WaitForEnd(form, ended));
    const QString report = form.ViewText();
    QVERIFY2(report.contains(u"a.txt"_qs) && report.contains(u"b.txt"_qs), qPrintable(report));
    // Cancelled: nothing changes.
    form.FolderDialogHook = [](QStringList&) { return false; };
    form.WMSysCommand(TFormOrvel::IDM_BROWSEFOLDER);
    QCOMPARE(form.ViewText(), report);
}

void TestSystemMenu::secondWindowShowsItself() {
    // Two windows at once: the second, finding the first listening, opens beside it, and says so
    // in its title; the first keeps the file managers' paths.
    TFormOrvel first({});
    TFormOrvel second({});
    QVERIFY(first.MessageServer()->IsListening());
    QVERIFY(!second.MessageServer()->IsListening());
    QVERIFY(second.pos() != first.pos());
    QCOMPARE(second.size(), first.size());
    QVERIFY(second.windowTitle().startsWith(first.windowTitle()));
    QVERIFY(second.windowTitle() != first.windowTitle());
}

void TestSystemMenu::sendToBothWays() {
    TFormOrvel form({});
    QCOMPARE(MenuChecked(form, TFormOrvel::IDM_SENDTO), false);
    form.WMSysCommand(TFormOrvel::IDM_SENDTO);
    QCOMPARE(MenuChecked(form, TFormOrvel::IDM_SENDTO), true);
    QCOMPARE(ResolveShortcut(LauncherPath()), form.ExePath());
    QVERIFY(Validates(LauncherPath()));
    {
        // Listed by "Open With" among all applications, named in both languages, but no second
        // entry in the menus, and no type named (launcherNeverTakesOver).
        QFile launcher(LauncherPath());
        QVERIFY(launcher.open(QIODevice::ReadOnly));
        const QByteArray entry = launcher.readAll();
        QVERIFY(entry.contains("\nNoDisplay=true\n"));
        QVERIFY(entry.contains("\nName=Compute Checksums with Tavrin\n"));
        QVERIFY(entry.contains(u"\nName[zh_CN]=计算Hash值\n"_qs.toUtf8()));
        QVERIFY(!entry.contains("MimeType"));
    }
    {
        TFormOrvel again({});
        QCOMPARE(MenuChecked(again, TFormOrvel::IDM_SENDTO), true); // the probe finds it
    }
    form.WMSysCommand(TFormOrvel::IDM_SENDTO);
    QCOMPARE(MenuChecked(form, TFormOrvel::IDM_SENDTO), false);
    QVERIFY(!QFile::exists(LauncherPath()));
    QVERIFY(!form.SystemMenuItem(TFormOrvel::IDM_SENDTO)->isChecked());
}

void TestSystemMenu::launcherNeverTakesOver_data() {
    QTest::addColumn<QString>("tool");  // how the default opener is asked: gio or xdg-mime
    QTest::addColumn<bool>("defaults"); // whether the user's mimeapps.list names defaults
    for (const char* tool : {"gio", "xdg-mime"})
        for (const bool defaults : {false, true})
            QTest::addRow("%s, %s", tool, defaults ? "defaults set" : "no defaults set")
                << QString::fromLatin1(tool) << defaults;
}

void TestSystemMenu::launcherNeverTakesOver() {
    QFETCH(QString, tool);
    QFETCH(bool, defaults);
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        QSKIP("the tool is not installed");
    QFile::remove(LauncherPath());
    const auto removeLauncher = qScopeGuard([] { QFile::remove(LauncherPath()); });
    // A desktop of its own: a file manager for folders and archives, a viewer for documents (GIO
    // takes only launchers whose program is on PATH: "true" stands in), the
    // machine's MIME database, and the user's folders of this test.
    QTemporaryDir root;
    const QString system = root.filePath(u"share"_qs), config = root.filePath(u"config"_qs);
    QVERIFY(QDir().mkpath(system + u"/applications"_qs) && QDir().mkpath(config));
    QFile::link(u"/usr/share/mime"_qs, system + u"/mime"_qs);
    Write(system + u"/applications/files.desktop"_qs,
          "[Desktop Entry]\nType=Application\nName=Files\nExec=true %U\n"
          "MimeType=inode/directory;application/zip;\n");
    Write(system + u"/applications/viewer.desktop"_qs,
          "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %U\nMimeType=application/pdf;\n");
    const QStringList types = {u"inode/directory"_qs,
                               u"application/octet-stream"_qs,
                               u"application/x-cd-image"_qs,
                               u"application/x-raw-disk-image"_qs,
                               u"application/zip"_qs,
                               u"application/x-7z-compressed"_qs,
                               u"application/vnd.debian.binary-package"_qs,
                               u"application/pdf"_qs,
                               u"text/plain"_qs};
    if (defaults)
        Write(config + u"/mimeapps.list"_qs, "[Default Applications]\ninode/directory=files.desktop\n"
                                             "application/pdf=viewer.desktop\n");
    const QString index = QStandardPaths::findExecutable(u"update-desktop-database"_qs);
    if (!index.isEmpty())
        QCOMPARE(QProcess::execute(index, {system + u"/applications"_qs}), 0);
    QProcessEnvironment env;
    env.insert(u"PATH"_qs, qEnvironmentVariable("PATH"));
    env.insert(u"HOME"_qs, root.path());
    env.insert(u"XDG_DATA_HOME"_qs, qEnvironmentVariable("XDG_DATA_HOME"));
    env.insert(u"XDG_CONFIG_HOME"_qs, config);
    env.insert(u"XDG_DATA_DIRS"_qs, system);
    env.insert(u"XDG_CONFIG_DIRS"_qs, root.filePath(u"etc"_qs));
    env.insert(u"LC_ALL"_qs, u"C.UTF-8"_qs);
    const auto openers = [&] {
        QStringList found;
        for (const QString& type : types) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(program, tool == u"gio"_qs ? QStringList{u"mime"_qs, type}
                                               : QStringList{u"query"_qs, u"default"_qs, type});
            if (!p.waitForFinished(60000))
                return QStringList{u"timed out"_qs};
            // gio names the default on its first line; xdg-mime prints it alone.
            found << type + u": "_qs + QString::fromUtf8(p.readAllStandardOutput()).section(u'\n', 0, 0);
        }
        return found;
    };
    const QStringList before = openers();
    // The desktop works: its file manager opens folders, set as default or not. Ahead of it, a
    // launcher that named folders would have been the default (it was).
    QVERIFY2(before.first().contains(u"files.desktop"_qs), qPrintable(before.first()));
    TFormOrvel form({});
    form.WMSysCommand(TFormOrvel::IDM_SENDTO);
    QVERIFY(QFile::exists(LauncherPath()));
    // The index as the window's refresh leaves it, without waiting for that refresh.
    if (!index.isEmpty())
        QCOMPARE(QProcess::execute(index, {QFileInfo(LauncherPath()).absolutePath()}), 0);
    QCOMPARE(openers(), before);
    form.WMSysCommand(TFormOrvel::IDM_SENDTO);
    QVERIFY(!QFile::exists(LauncherPath()));
}

void TestSystemMenu::launcherOfThatNameElsewhere() {
    TFormOrvel probe({});
    Write(LauncherPath(), "[Desktop Entry]\nType=Application\nName=x\nExec=/usr/bin/other %F\n");
    TFormOrvel form({});
    QCOMPARE(MenuChecked(form, TFormOrvel::IDM_SENDTO), false);
    // Adding overwrites it with ours.
    form.WMSysCommand(TFormOrvel::IDM_SENDTO);
    QCOMPARE(ResolveShortcut(LauncherPath()), form.ExePath());
    QFile::remove(LauncherPath());
}

void TestSystemMenu::launcherForAwkwardPaths_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("spaces") << u"/opt/my apps/tavrin"_qs;
    QTest::newRow("quotes and dollar") << u"/opt/\"q\" $HOME/tavrin"_qs;
    QTest::newRow("backslash and percent") << u"/opt/a\\b 100%/tavrin"_qs;
    QTest::newRow("backtick and chinese") << u"/opt/`x`/校验/tavrin"_qs;
}

void TestSystemMenu::launcherForAwkwardPaths() {
    QFETCH(QString, target);
    const QString link = Home_.filePath(u"links/t.desktop"_qs);
    CreateSendToShortcut(target, link);
    QCOMPARE(ResolveShortcut(link), target);
    QVERIFY(Validates(link));
}

void TestSystemMenu::stayOnTopTwice() {
    TFormOrvel form({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect before = form.geometry();
    form.WMSysCommand(TFormOrvel::IDM_STAYONTOP);
    QCOMPARE(MenuChecked(form, TFormOrvel::IDM_STAYONTOP), true);
    QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(form.isVisible());
    QCOMPARE(form.geometry(), before);
    form.WMSysCommand(TFormOrvel::IDM_STAYONTOP);
    QCOMPARE(MenuChecked(form, TFormOrvel::IDM_STAYONTOP), false);
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    form.close();
    QVERIFY(!QFile::exists(Home_.filePath(u"config/Orvel.conf"_qs))); // nothing changed: nothing written
}

void TestSystemMenu::about() {
    TFormOrvel form({});
    QString caption, text;
    form.MessageBoxHook = [&](int, const QString& c, const QString& t) {
        caption = c;
        text = t;
    };
    form.WMSysCommand(TFormOrvel::IDM_ABOUT);
    QCOMPARE(caption, u"关于"_qs);
    QVERIFY(text.endsWith(u"\r\n"_qs));
    const QStringList lines = text.split(u"\r\n"_qs);
    QCOMPARE(lines.size(), 9); // eight lines, each ended
    QVERIFY(lines[0].startsWith(u"Tavrin"_qs));
    QCOMPARE(lines[2], QString());
    QCOMPARE(lines[3], u"功能特点："_qs);
    QCOMPARE(lines[7], u"* 支持保存个人设置(默认保存在注册表，如果存在同名ini文件，则保存在ini文件)"_qs);
}

void TestSystemMenu::cleanup() {
    // Each test starts unregistered, whatever the one before left.
    bool failed = false;
    QString reason;
    if (OwnMachineFolder() && Registered())
        QCOMPARE(CallLibraryExport(QStringLiteral(ORVEL_EXT), 0, failed, reason), 0);
}

void TestSystemMenu::contextMenuAsAdministrator() {
    if (!OwnMachineFolder())
        QSKIP("registers the context menu machine-wide: runs as root only");
    // An administrator registers in the window's own process: pkexec is not asked.
    {
        TFormOrvel form({});
        form.SetRunsAsAdministrator(true);
        QCOMPARE(MenuChecked(form, TFormOrvel::IDM_CONTEXTMENU), false);
        form.WMSysCommand(TFormOrvel::IDM_CONTEXTMENU);
        QCOMPARE(MenuChecked(form, TFormOrvel::IDM_CONTEXTMENU), true);
        QVERIFY(Registered());
    }
    TFormOrvel form({});
    form.SetRunsAsAdministrator(true);
    QCOMPARE(MenuChecked(form, TFormOrvel::IDM_CONTEXTMENU), true); // the probe finds the registration
    form.WMSysCommand(TFormOrvel::IDM_CONTEXTMENU);
    QCOMPARE(MenuChecked(form, TFormOrvel::IDM_CONTEXTMENU), false);
    QVERIFY(!Registered());
    QCOMPARE(PkexecArguments(), QStringList());
}

void TestSystemMenu::contextMenuThroughPkexec_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("accepted") << QByteArray("accept");
    QTest::newRow("declined") << QByteArray("decline");
    QTest::newRow("not authorised") << QByteArray("fail");
    QTest::newRow("pkexec missing") << QByteArray();
}

void TestSystemMenu::contextMenuThroughPkexec() {
    if (!OwnMachineFolder())
        QSKIP("registers the context menu machine-wide: runs as root only");
    QFETCH(QByteArray, answer);
    const QByteArray path = qgetenv("PATH");
    qputenv("PKEXEC_ANSWER", answer);
    if (answer.isEmpty())
        qputenv("PATH", QFile::encodeName(Home_.filePath(u"share"_qs))); // no pkexec there
    TFormOrvel form({});
    form.SetRunsAsAdministrator(false);
    QStringList messages;
    form.MessageBoxHook = [&](int, const QString&, const QString& text) { messages << text; };
    const bool accepted = answer == "accept";
    for (const int index : {1, 0}) {
        const bool before = MenuChecked(form, TFormOrvel::IDM_CONTEXTMENU);
        form.WMSysCommand(TFormOrvel::IDM_CONTEXTMENU);
        // The window goes on while the helper runs; the command waits for its answer.
        QAction* item = form.SystemMenuItem(TFormOrvel::IDM_CONTEXTMENU);
        QTRY_VERIFY_WITH_TIMEOUT(item->isEnabled(), 60000);
        if (!accepted) {
            QCOMPARE(messages, QStringList({u"请以管理员身份运行再次尝试！"_qs}));
            QCOMPARE(MenuChecked(form, TFormOrvel::IDM_CONTEXTMENU), before);
            QVERIFY(!Registered());
            break;
        }
        // Registering says where the entries went; taking them back says nothing.
        QCOMPARE(messages.size(), index == 1 ? 1 : 0);
        if (index == 1)
            QVERIFY2(messages[0].contains(u"python3-nautilus"_qs) &&
                         messages[0].contains(Home_.filePath(u"share"_qs)),
                     qPrintable(messages[0]));
        messages.clear();
        QCOMPARE(item->isChecked(), index == 1);
        QCOMPARE(Registered(), index == 1);
        // The helper beside the program, told what to do and where the window looks.
        QCOMPARE(PkexecArguments(),
                 QStringList({QFileInfo(form.ExePath()).absolutePath() + u"/orvel-register"_qs,
                              index == 1 ? u"register"_qs : u"unregister"_qs, Home_.filePath(u"share"_qs)}));
    }
    qputenv("PATH", path);
    PkexecArguments();
}

void TestSystemMenu::windowClosedWhileTheHelperRuns() {
    if (!OwnMachineFolder())
        QSKIP("registers the context menu machine-wide: runs as root only");
    // The administrator may answer after the window has gone: it neither waits for the helper
    // nor stops it, and the registration lands.
    const QString hold = Home_.filePath(u"hold"_qs);
    QVERIFY(::mkfifo(QFile::encodeName(hold).constData(), 0600) == 0);
    qputenv("PKEXEC_ANSWER", "hold");
    qputenv("PKEXEC_HOLD", QFile::encodeName(hold));
    {
        TFormOrvel form({});
        form.SetRunsAsAdministrator(false);
        form.show();
        form.WMSysCommand(TFormOrvel::IDM_CONTEXTMENU);
        QVERIFY(!form.SystemMenuItem(TFormOrvel::IDM_CONTEXTMENU)->isEnabled());
        QTRY_VERIFY(QFile::exists(PkexecRecord_)); // the helper waits for its answer
        form.close();
    }
    // Without blocking: a helper that was stopped never opens its end.
    int fd = -1;
    QTRY_VERIFY_WITH_TIMEOUT((fd = ::open(QFile::encodeName(hold).constData(), O_WRONLY | O_NONBLOCK)) >= 0,
                             60000);
    QCOMPARE(::write(fd, "yes\n", 4), ssize_t(4));
    ::close(fd);
    QTRY_VERIFY_WITH_TIMEOUT(Registered(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(TElevatedCall::LeftRunning(), 0, 60000); // and it is gone once it ended
    QFile::remove(hold);
    PkexecArguments();
}

void TestSystemMenu::contextMenuResults_data() {
    QTest::addColumn<bool>("elevated");
    QTest::addColumn<bool>("state");
    QTest::addColumn<QString>("library"); // what stands as OrvelExt64.so: a result, "none", "no exports"
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("message");
    for (const bool elevated : {false, true}) {
        const char* how = elevated ? "through pkexec: " : "as administrator: ";
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(QString::fromLatin1(how) + QString::fromUtf8(name))) << elevated;
        };
        row("register done") << false << u"0"_qs << true << u"python3-nautilus"_qs;
        row("register failed") << false << u"1"_qs << false << u"增加右键菜单失败！"_qs;
        row("register access denied") << false << u"-2147024891"_qs << false << QString();
        row("unregister done") << true << u"0"_qs << false << QString();
        row("unregister failed") << true << u"1"_qs << true << u"删除右键菜单失败！"_qs;
        row("unregister other") << true << u"7"_qs << true << QString();
        row("no entry points") << false << u"no exports"_qs << false << QString();
        row("library missing") << true << u"none"_qs << true << u"cannot open shared object file"_qs;
    }
}

void TestSystemMenu::contextMenuResults() {
    if (!OwnMachineFolder())
        QSKIP("registers the context menu machine-wide: runs as root only");
    QFETCH(bool, elevated);
    QFETCH(bool, state);
    QFETCH(QString, library);
    QFETCH(bool, expected);
    QFETCH(QString, message);
    // A program folder of its own: the helper, and a stand-in library that answers as told.
    QTemporaryDir folder;
    QVERIFY(QFile::copy(QStringLiteral(ORVEL_REGISTER), folder.filePath(u"orvel-register"_qs)));
    if (library != u"none"_qs)
        QVERIFY(QFile::copy(library == u"no exports"_qs ? QStringLiteral(FAKE_EXT_NO_EXPORTS)
                                                        : QStringLiteral(FAKE_EXT),
                            folder.filePath(u"OrvelExt64.so"_qs)));
    qputenv("FAKE_EXT_RESULT", library.toUtf8());
    const QString reason = u"OrvelExt64: a link stands at applications/tavrin-context.desktop"_qs;
    qputenv("FAKE_EXT_REASON", reason.toUtf8());
    const auto unsetReason = qScopeGuard([] { qunsetenv("FAKE_EXT_REASON"); });
    qputenv("PKEXEC_ANSWER", "accept");
    TFormOrvel form({});
    form.SetExtensionFolder(folder.path());
    form.SetRunsAsAdministrator(!elevated);
    form.SetContextMenuState(state);
    QStringList messages;
    form.MessageBoxHook = [&](int icon, const QString& caption, const QString& text) {
        // Only a registration that worked is told as information.
        QCOMPARE(icon, int(expected && !state ? QMessageBox::Information : QMessageBox::Critical));
        QCOMPARE(caption, QString());
        messages << text;
    };
    form.WMSysCommand(TFormOrvel::IDM_CONTEXTMENU);
    QAction* item = form.SystemMenuItem(TFormOrvel::IDM_CONTEXTMENU);
    QTRY_VERIFY_WITH_TIMEOUT(item->isEnabled(), 60000);
    QCOMPARE(item->isChecked(), expected);
    if (message.isEmpty()) {
        QCOMPARE(messages, QStringList());
    } else {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(message), qPrintable(messages[0]));
        // What the root helper said of its refusal follows on a line of its own; in the window's
        // own process the extension's words go to its standard error.
        if (library == u"1"_qs)
            QCOMPARE(messages[0], elevated ? message + u"\n"_qs + reason : message);
    }
    QCOMPARE(PkexecArguments().isEmpty(), !elevated);
}

namespace {

// A value of a key file as GLib and KDE read it.
QString KeyFileUnescape(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar c = value[++i];
        out += c == u's' ? QChar(u' ') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c;
    }
    return out;
}

QString KeyFileValue(const QString& file, const QString& key) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (line.startsWith(key + u'='))
            return KeyFileUnescape(line.mid(key.size() + 1));
    return {};
}

// The file URI of a path's bytes, as GLib makes it: the sub-delimiters, ':' and '@' stay as they
// are, so a quote or a '$' of the name reaches the command line.
QByteArray FileUri(const QByteArray& path) {
    return "file://" + path.toPercentEncoding("!$&'()*+,;=:@/");
}

// One argument quoted for a shell-syntax command line, as g_shell_quote does it.
QByteArray ShellQuote(QByteArray arg) {
    return '\'' + arg.replace("'", "'\\''") + '\'';
}

// A command line with its selection token (%U: URIs, %F: paths) expanded the way a file manager
// does it: each item in the quotes that file manager uses for that token ("shell", "double" or
// none), separated by spaces.
QByteArray ExpandSelection(const QByteArray& command, const QList<QByteArray>& selection,
                           const QString& uriQuotes, const QString& pathQuotes) {
    QByteArray line;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const char token = i + 1 < command.size() && command[i] == '%' ? command[i + 1] : 0;
        if (token != 'U' && token != 'F') {
            line += command[i];
            continue;
        }
        const QString& quotes = token == 'U' ? uriQuotes : pathQuotes;
        QList<QByteArray> items;
        for (const QByteArray& path : selection) {
            const QByteArray item = token == 'U' ? FileUri(path) : path;
            items << (quotes == u"shell"_qs    ? ShellQuote(item)
                      : quotes == u"double"_qs ? '"' + item + '"'
                                               : item);
        }
        line += items.join(' ');
        ++i;
    }
    return line;
}

} // namespace

void TestSystemMenu::fileManagerActionHashesTheSelection_data() {
    QTest::addColumn<QString>("file");
    // How the file manager puts the selection into the command: each item one argument (the
    // Desktop Entry rules), or spliced into a line it splits with shell rules, in quotes.
    QTest::addColumn<QString>("uriQuotes");
    QTest::addColumn<QString>("pathQuotes");
    const QString argument = u"argument"_qs;
    QTest::newRow("Dolphin") << u"share/kio/servicemenus/tavrin-orvel.desktop"_qs << argument << argument;
    // Nemo quotes as the action's Quote key says, not at all by default.
    QTest::newRow("Nemo") << u"share/nemo/actions/tavrin-orvel.nemo_action"_qs << u"action"_qs
                          << u"action"_qs;
    QTest::newRow("Caja") << u"share/file-manager/actions/tavrin-orvel.desktop"_qs << u"shell"_qs
                          << u"shell"_qs;
    QTest::newRow("PCManFM-Qt") << u"share/file-manager/actions/tavrin-orvel.desktop"_qs << QString()
                                << u"shell"_qs;
    QTest::newRow("Thunar (Send To)")
        << u"share/Thunar/sendto/tavrin-orvel.desktop"_qs << argument << argument;
    // A menu provider that GNOME Files loads and calls with the selection's URIs.
    QTest::newRow("GNOME Files") << u"share/nautilus-python/extensions/tavrin-orvel.py"_qs << u"provider"_qs
                                 << u"provider"_qs;
}

void TestSystemMenu::fileManagerActionHashesTheSelection() {
    if (!OwnMachineFolder())
        QSKIP("registers the context menu machine-wide: runs as root only");
    QFETCH(QString, file);
    QFETCH(QString, uriQuotes);
    QFETCH(QString, pathQuotes);
    const QString nautilusPython = uriQuotes == u"provider"_qs ? NautilusPython() : QString();
    if (uriQuotes == u"provider"_qs && nautilusPython.isEmpty())
        QSKIP("python3-nautilus is not installed");
    // Names that break naive quoting, a name that is not UTF-8, and a folder.
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path()) + "/sel $x 'q' \"d\"/";
    QVERIFY(QDir().mkpath(QFile::decodeName(base) + u"sub"_qs));
    const QList<QByteArray> names = {"sp ace", "it's",      "a\\b%U%%",    "$(touch pwned)`x`",
                                     "-n",     "new\nline", "caf\xe9\xff", "中文 *?[]",
                                     "sub"};
    QList<QByteArray> selection;
    for (const QByteArray& name : names) {
        selection << base + name;
        if (name == "sub")
            continue;
        // By its bytes: QFile would encode the name that is not UTF-8 differently.
        std::FILE* f = std::fopen((base + name).constData(), "wb");
        QVERIFY(f);
        std::fputs(name.constData(), f);
        std::fclose(f);
    }
    Write(QFile::decodeName(base) + u"sub/inner"_qs, "inner");
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const auto removeOdd = qScopeGuard([&] { ::unlink((base + "caf\xe9\xff").constData()); });

    TFormOrvel form({});
    const TControls ui(form);
    QVERIFY(form.MessageServer()->IsListening());
    form.SetRunsAsAdministrator(true);
    form.SetExtensionFolder(QFileInfo(QStringLiteral(ORVEL_EXT)).absolutePath());
    form.WMSysCommand(TFormOrvel::IDM_CONTEXTMENU);
    QCOMPARE(MenuChecked(form, TFormOrvel::IDM_CONTEXTMENU), true);

    // The command line as that file manager builds and runs it: no shell anywhere.
    QProcess action;
    QSignalSpy finished(&action, &QProcess::finished);
    const QString path = Home_.filePath(file);
    if (uriQuotes == u"provider"_qs) {
        QStringList args = {NautilusHarness(), path, u"activate"_qs};
        for (const QByteArray& item : selection)
            args << QString::fromLatin1(FileUri(item));
        action.start(nautilusPython, args);
    } else if (uriQuotes == u"argument"_qs) {
        QStringList argv;
        for (const QString& arg : SplitExecLine(KeyFileValue(path, u"Exec"_qs))) {
            if (arg != u"%U"_qs) {
                QVERIFY2(arg != u"%F"_qs, "paths that are not UTF-8 do not pass as QProcess arguments");
                argv << arg;
                continue;
            }
            for (const QByteArray& item : selection)
                argv << QString::fromLatin1(FileUri(item));
        }
        action.start(argv.takeFirst(), argv);
    } else {
        const QString actionQuotes = KeyFileValue(path, u"Quote"_qs);
        const QByteArray command = ExpandSelection(KeyFileValue(path, u"Exec"_qs).toUtf8(), selection,
                                                   uriQuotes == u"action"_qs ? actionQuotes : uriQuotes,
                                                   pathQuotes == u"action"_qs ? actionQuotes : pathQuotes);
        // Split with shell rules and started directly, as GLib's command-line spawning does; the
        // bytes go over as hex so that names that are not UTF-8 arrive unchanged.
        action.start(u"python3"_qs, {u"-c"_qs,
                                     u"import os, shlex, sys\n"
                                     "line = bytes.fromhex(sys.argv[1]).decode('utf-8', 'surrogateescape')\n"
                                     "argv = [os.fsencode(a) for a in shlex.split(line)]\n"
                                     "os.execv(argv[0], argv)"_qs,
                                     QString::fromLatin1(command.toHex())});
    }
    // The event loop runs meanwhile: the window acknowledges each path as it takes it.
    QVERIFY(finished.wait(60000));
    QCOMPARE(action.exitCode(), 0);

    QStringList expected;
    for (const QByteArray& p : selection)
        expected << PathFromBytes(p == base + "sub" ? p + "/inner" : p);
    QTRY_VERIFY_WITH_TIMEOUT(!form.IsRunning() && PlainText(ui.RichEdit1).contains(expected.last()), 120000);
    const QString view = PlainText(ui.RichEdit1);
    for (const QString& name : expected)
        QVERIFY2(view.contains(u"文件名称: "_qs + name), qPrintable(name));
    QVERIFY(!QFile::exists(dir.filePath(u"pwned"_qs)) && !QFile::exists(u"pwned"_qs));
    form.WMSysCommand(TFormOrvel::IDM_CONTEXTMENU);
    QCOMPARE(MenuChecked(form, TFormOrvel::IDM_CONTEXTMENU), false);
}

QTEST_MAIN(TestSystemMenu)
#include "tst_systemmenu.moc"
