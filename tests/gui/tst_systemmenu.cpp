#include "FormOrvel.h"
#include "ShellHelpers.h"
#include "TestSupport.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrin;
using namespace tavrin::test;

class TestSystemMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void items();
    void sendToBothWays();
    void launcherOfThatNameElsewhere();
    void launcherForAwkwardPaths_data();
    void launcherForAwkwardPaths();
    void stayOnTopTwice();
    void about();

private:
    bool Validates(const QString& path);
    QTemporaryDir Home_;
};

void TestSystemMenu::initTestCase() {
    // Launchers and settings of this test's own.
    QVERIFY(Home_.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(Home_.filePath(u"data"_qs)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home_.filePath(u"config"_qs)));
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
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QStringList texts;
    for (const QAction* a : form.SystemMenu->actions())
        texts << (a->isSeparator() ? u"-"_qs : a->text());
    QCOMPARE(texts, QStringList({u"还原(&R)"_qs, u"移动(&M)"_qs, u"大小(&S)"_qs, u"最小化(&N)"_qs,
                                 u"最大化(&X)"_qs, u"-"_qs, u"关闭(&C)\tAlt+F4"_qs, u"-"_qs,
                                 u"增加发送菜单(&T)"_qs, u"窗口置顶(&O)"_qs, u"关于(&A)"_qs}));
    QTest::keyClick(form.Ed_ComText, Qt::Key_Space, Qt::AltModifier);
    QTRY_VERIFY(form.SystemMenu->isVisible());
    form.SystemMenu->close();
    QVERIFY(form.isVisible()); // Alt+Space is not Esc
}

void TestSystemMenu::sendToBothWays() {
    TFormOrvel form({});
    QCOMPARE(form.SendToMenuState, 0);
    QCOMPARE(form.SendToLinkPath,
             qEnvironmentVariable("XDG_DATA_HOME") + u"/applications/计算Hash值.desktop"_qs);
    form.WMSysCommand(TFormOrvel::IDM_SENDTO);
    QCOMPARE(form.SendToMenuState, 8);
    QVERIFY(form.SystemMenuItem(TFormOrvel::IDM_SENDTO)->isChecked());
    QCOMPARE(ResolveShortcut(form.SendToLinkPath), form.ExePath());
    QVERIFY(Validates(form.SendToLinkPath));
    {
        TFormOrvel again({});
        QCOMPARE(again.SendToMenuState, 8); // the probe finds it
    }
    form.WMSysCommand(TFormOrvel::IDM_SENDTO);
    QCOMPARE(form.SendToMenuState, 0);
    QVERIFY(!QFile::exists(form.SendToLinkPath));
    QVERIFY(!form.SystemMenuItem(TFormOrvel::IDM_SENDTO)->isChecked());
}

void TestSystemMenu::launcherOfThatNameElsewhere() {
    TFormOrvel probe({});
    Write(probe.SendToLinkPath, "[Desktop Entry]\nType=Application\nName=x\nExec=/usr/bin/other %F\n");
    TFormOrvel form({});
    QCOMPARE(form.SendToMenuState, 0);
    // Adding overwrites it with ours.
    form.WMSysCommand(TFormOrvel::IDM_SENDTO);
    QCOMPARE(ResolveShortcut(form.SendToLinkPath), form.ExePath());
    QFile::remove(form.SendToLinkPath);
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
    QCOMPARE(form.StayOnTopState, 8);
    QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(form.SystemMenuItem(TFormOrvel::IDM_STAYONTOP)->isChecked());
    QVERIFY(form.isVisible());
    QCOMPARE(form.geometry(), before);
    form.WMSysCommand(TFormOrvel::IDM_STAYONTOP);
    QCOMPARE(form.StayOnTopState, 0);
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

QTEST_MAIN(TestSystemMenu)
#include "tst_systemmenu.moc"
