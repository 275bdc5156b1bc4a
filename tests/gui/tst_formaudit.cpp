// A folder audited against its manifest in the window: the menu command with its two dialogs, the
// summary first, the classes in the report's language, every file that is not unchanged set apart,
// Start repeating the audit, Stop during an audit, and a manifest that cannot be used.

#include "mainwindow/FormAudit.h"
#include "mainwindow/FormOrvel.h"
#include "tests/TestSupport.h"
#include "tests/gui/GuiSupport.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace tavrin;
using namespace tavrin::test;

class TestFormAudit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void menuCommand();
    void unusableManifest();
    void stopDuringAudit();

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

// Stop while the audit hashes: it ends there, the report says it stopped, and Start audits again
// to the end.
void TestFormAudit::stopDuringAudit() {
    const QString tree = Dir_.filePath(u"stopped"_qs);
    QDir().mkpath(tree);
    QByteArray list;
    for (const char* name : {"one", "two", "three"}) {
        Write(tree + u'/' + QString::fromLatin1(name), name);
        list += Digest(CALG_SHA_256, name).toLatin1() + "  " + name + '\n';
    }
    const QString manifest = Write(tree + u"/SHA256SUMS"_qs, list);
    auto form = std::make_unique<TFormOrvel>(QStringList{});
    // The audit is held at its first step of progress until Stop was clicked.
    QSemaphore held, released;
    std::atomic<bool> hold{true};
    TFormAudit::ProgressHook = [&] {
        if (hold.exchange(false)) {
            held.release();
            released.acquire();
        }
    };
    const auto unhook = qScopeGuard([&] {
        released.release();
        TFormAudit::ProgressHook = nullptr;
    });
    QSignalSpy ended(form.get(), &TFormOrvel::CheckEnded);
    form->StartAudit(manifest, {});
    QVERIFY(held.tryAcquire(1, 120000));
    QCOMPARE(form->StopButtonMode(), TFormOrvel::TStopButtonMode::Stop);
    QTest::mouseClick(Ui(*form).Btn_Stop, Qt::LeftButton);
    released.release();
    QVERIFY(ended.count() > 0 || ended.wait(120000));
    QVERIFY(!form->IsChecking());
    QVERIFY2(Text(*form).startsWith(u"审计清单: "_qs + manifest + u"\n审计已停止，"_qs),
             qPrintable(Text(*form)));
    QVERIFY(!Text(*form).contains(u"审计完成"_qs));
    QCOMPARE(form->StopButtonMode(), TFormOrvel::TStopButtonMode::Start);

    QVERIFY(Audit(*form, [&] { QTest::mouseClick(Ui(*form).Btn_Stop, Qt::LeftButton); }));
    QVERIFY2(Text(*form).contains(u"审计完成，未变 3，"_qs), qPrintable(Text(*form)));
}

QTEST_MAIN(TestFormAudit)
#include "tst_formaudit.moc"
