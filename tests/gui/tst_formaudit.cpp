// A folder audited against its manifest in the window: the menu command with its two dialogs, the
// summary first, the classes in the report's language, every file that is not unchanged set apart,
// Start repeating the audit, and a manifest that cannot be used.

#include "mainwindow/FormOrvel.h"
#include "tests/TestSupport.h"
#include "tests/gui/GuiSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tavrin;
using namespace tavrin::test;

class TestFormAudit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void menuCommand();
    void unusableManifest();

private:
    static bool Audit(TFormOrvel& form, const std::function<void()>& start) {
        QSignalSpy ended(&form, &TFormOrvel::CheckEnded);
        start();
        return (ended.count() > 0 || ended.wait(120000)) && !form.IsChecking();
    }
    static QString Text(const TFormOrvel& form) { return PlainText(Ui(form).RichEdit1); }
    static bool Marked(const TFormOrvel& form, const QString& line) {
        return MarkedLine(Ui(form).RichEdit1, line);
    }

    QTemporaryDir Config_;
    QTemporaryDir Dir_;
};

void TestFormAudit::initTestCase() {
    QVERIFY(Config_.isValid() && Dir_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config_.path()));
}

void TestFormAudit::menuCommand() {
    const QString tree = Dir_.filePath(u"tree"_qs);
    QDir().mkpath(tree);
    Write(tree + u"/same"_qs, "same");
    Write(tree + u"/edited"_qs, "edited");
    const QString manifest = Write(Dir_.filePath(u"manifest.sha256"_qs),
                                   Digest(CALG_SHA_256, "same").toLatin1() + "  same\n" +
                                       Digest(CALG_SHA_256, "before").toLatin1() + "  edited\n");
    Write(tree + u"/fresh"_qs, "fresh");
    auto form = std::make_unique<TFormOrvel>(QStringList{});
    QStringList messages;
    form->MessageBoxHook = [&](int, const QString&, const QString& text) { messages.append(text); };
    form->OpenDialogHook = [&](QStringList& files) {
        files = {manifest};
        return true;
    };
    form->FolderDialogHook = [&](QStringList& folders) {
        folders = {tree};
        return true;
    };
    QVERIFY(Audit(*form, [&] { form->SystemMenuItem(TFormOrvel::IDM_AUDITFOLDER)->trigger(); }));
    // The names are taken in the folder picked (the -C of the console).
    const QString summary =
        u"审计完成，未变 1，已修改 1，已损坏 0，已移动 0，新文件 1，缺失 0，无法读取 0。"_qs;
    const QStringList lines = Text(*form).split(u'\n');
    QVERIFY2(lines.size() >= 5, qPrintable(Text(*form)));
    QCOMPARE(lines.mid(0, 5), (QStringList{u"审计清单: "_qs + manifest, summary, u"未变: same"_qs,
                                           u"已修改: edited"_qs, u"新文件: fresh"_qs}));
    QVERIFY(Marked(*form, u"已修改: edited"_qs));
    QVERIFY(Marked(*form, u"新文件: fresh"_qs));
    QVERIFY(!Marked(*form, u"未变: same"_qs));
    QVERIFY(messages.isEmpty());
    // Start repeats the audit.
    QVERIFY(Audit(*form, [&] { QTest::mouseClick(Ui(*form).Btn_Stop, Qt::LeftButton); }));
    QCOMPARE(Text(*form).count(summary), 2);
}

void TestFormAudit::unusableManifest() {
    const QString empty = Write(Dir_.filePath(u"empty.json"_qs), "nothing\n");
    auto form = std::make_unique<TFormOrvel>(QStringList{});
    QStringList messages;
    form->MessageBoxHook = [&](int, const QString&, const QString& text) { messages.append(text); };
    const QString before = form->ViewText();
    QVERIFY(Audit(*form, [&] { form->StartAudit(empty, {}); }));
    QCOMPARE(messages, QStringList{u"清单 "_qs + empty + u" 中没有可以识别的条目。"_qs});
    QCOMPARE(form->ViewText(), before); // the report left as it was
}

QTEST_MAIN(TestFormAudit)
#include "tst_formaudit.moc"
