#include "mainwindow/FormOrvel.h"
#include "platform/PathCodec.h"
#include "tests/TestSupport.h"
#include "tests/gui/GuiSupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace tavrin;
using namespace tavrin::test;

namespace {

struct TMessage {
    int Icon = -1;
    QString Caption, Text;
};

} // namespace

class TestViewCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void copyAll();
    void save();
    void saveFailures();
    void largeReportCopiedAndSavedWhole();
    void clear();
    void find_data();
    void find();
    void findNothing();
    void findByEnter();
    void contextMenu();
    void primarySelection();
    void caseToggle();
    void caseToggleKeepsNames_data();
    void caseToggleKeepsNames();
    void caseToggleBeforeTheFirstRun();
    void batchReadsAsOneByOne();

private:
    QTemporaryDir Dir_;
    QString File_;
    std::unique_ptr<TFormOrvel> Form_;
    QList<TMessage> Messages_;
};

void TestViewCommands::initTestCase() {
    QVERIFY(Dir_.isValid());
    File_ = Write(Dir_.filePath(u"abc"_qs), "abc");
}

void TestViewCommands::init() {
    // A window with one finished run over "abc", messages recorded instead of shown.
    Form_ = std::make_unique<TFormOrvel>(QStringList{File_});
    QSignalSpy ended(Form_.get(), &TFormOrvel::RunEnded);
    QVERIFY(WaitForEnd(*Form_, ended));
    Messages_.clear();
    Form_->MessageBoxHook = [this](int icon, const QString& caption, const QString& text) {
        Messages_.append({icon, caption, text});
    };
}

void TestViewCommands::cleanup() {
    Form_.reset();
}

void TestViewCommands::copyAll() {
    QTest::mouseClick(Ui(*Form_).Btn_Copy, Qt::LeftButton);
    const QString text = QGuiApplication::clipboard()->text();
    QCOMPARE(text, Form_->ViewText());
    QVERIFY(text.startsWith(u"文件名称: "_qs + File_ + u"\r\n"_qs));
    QVERIFY(text.contains(u"\r\nMD5: 900150983cd24fb0d6963f7d28e17f72\r\n"_qs));
    QVERIFY(text.endsWith(u"CRC32: 352441c2\r\n\r\n"_qs));
    QVERIFY(!text.contains(QRegularExpression(u"[^\r]\n"_qs)));
}

void TestViewCommands::save() {
    const QString target = Dir_.filePath(u"report.txt"_qs);
    QString proposed;
    Form_->SaveDialogHook = [&](QString& path) {
        proposed = path;
        path = target;
        return true;
    };
    QCOMPARE(SaveAndWait(*Form_, [&] { QTest::mouseClick(Ui(*Form_).Btn_Save, Qt::LeftButton); }), 0);
    QCOMPARE(proposed, u"Hash校验结果.txt"_qs);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(bytes, Form_->ViewText().toUtf8()); // UTF-8 locale, CR LF, no byte-order mark
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(Messages_.isEmpty());
    // The chosen path is proposed again; cancelling writes nothing.
    Form_->SaveDialogHook = [&](QString& path) {
        proposed = path;
        return false;
    };
    QTest::mouseClick(Ui(*Form_).Btn_Save, Qt::LeftButton);
    QCOMPARE(proposed, target);
    // A name that is not UTF-8 is written with '?' where the encoding has no character.
    Form_->SynchronizeResult(PathFromBytes(QByteArray("odd\xff")));
    Form_->SaveDialogHook = [&](QString& path) {
        path = target;
        return true;
    };
    QCOMPARE(SaveAndWait(*Form_, [&] { QTest::mouseClick(Ui(*Form_).Btn_Save, Qt::LeftButton); }), 0);
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().endsWith("odd?\r\n"));
}

void TestViewCommands::saveFailures() {
    // No folder to write into: the system's reason in an error box without a caption.
    Form_->SaveDialogHook = [&](QString& path) {
        path = Dir_.filePath(u"missing/report.txt"_qs);
        return true;
    };
    QCOMPARE(SaveAndWait(*Form_, [&] { QTest::mouseClick(Ui(*Form_).Btn_Save, Qt::LeftButton); }), ENOENT);
    QCOMPARE(Messages_.size(), 1);
    QCOMPARE(Messages_[0].Icon, int(QMessageBox::Critical));
    QCOMPARE(Messages_[0].Caption, QString());
    QCOMPARE(Messages_[0].Text, u"No such file or directory"_qs);
    // A folder in the way: refused, and the folder and what is in it stay.
    const QString folder = Dir_.filePath(u"in-the-way"_qs);
    QVERIFY(QDir().mkpath(folder));
    Write(folder + u"/kept"_qs, "kept");
    Form_->SaveDialogHook = [&](QString& path) {
        path = folder;
        return true;
    };
    QCOMPARE(SaveAndWait(*Form_, [&] { QTest::mouseClick(Ui(*Form_).Btn_Save, Qt::LeftButton); }), EISDIR);
    QCOMPARE(Messages_.size(), 2);
    QCOMPARE(Messages_[1].Text, u"Is a directory"_qs);
    QVERIFY(QFile::exists(folder + u"/kept"_qs));
    QCOMPARE(QDir(Dir_.path()).entryList({u"in-the-way.*"_qs}), QStringList()); // no temporary left
    // A read-only report: refused, as the superuser too, and the old one stays.
    const QString readOnly = Write(Dir_.filePath(u"read-only.txt"_qs), "old report");
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    Form_->SaveDialogHook = [&](QString& path) {
        path = readOnly;
        return true;
    };
    QCOMPARE(SaveAndWait(*Form_, [&] { QTest::mouseClick(Ui(*Form_).Btn_Save, Qt::LeftButton); }), EACCES);
    QCOMPARE(Messages_.size(), 3);
    QCOMPARE(Messages_[2].Text, u"Permission denied"_qs);
    QFile kept(readOnly);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old report"));
    QCOMPARE(QDir(Dir_.path()).entryList({u"read-only.txt.*"_qs}), QStringList());
}

void TestViewCommands::largeReportCopiedAndSavedWhole() {
    // A report of 400,000 lines (about 16 MB of text) is taken from the view in many pieces and
    // written by another thread; the bytes are those of the whole text at the click. Text a run
    // appends after the click is not part of it.
    // (The buttons stay disabled after Clear until a run ends: the commands are called here.)
    QTest::mouseClick(Ui(*Form_).Btn_Clear, Qt::LeftButton);
    QString expected;
    for (int batch = 0; batch < 25; ++batch) {
        QStringList texts;
        for (int i = 0; i < 8000; ++i) {
            const int n = batch * 8000 + i;
            // A pair split by no piece, a lone surrogate (a name byte that was not UTF-8), a
            // non-breaking space (kept, as tavrin-cli writes it).
            texts << u"文件名称: /数据/f%1 😀\xdcff\u00a0x\r\nMD5: %2"_qs.arg(n).arg(n, 32, 16,
                                                                                    QLatin1Char('0'));
            expected += u"文件名称: /数据/f%1 😀\xdcff\u00a0x\r\nMD5: %2\r\n"_qs.arg(n).arg(n, 32, 16,
                                                                                           QLatin1Char('0'));
        }
        Form_->SynchronizeResults(texts);
    }
    QCOMPARE(Form_->ViewText(), expected);
    const QString later = u"文件名称: later"_qs;
    QGuiApplication::clipboard()->setText(QString());
    Form_->Btn_CopyClick();
    Form_->SynchronizeResult(later);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text().size(), expected.size(), 120000);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    expected += later + u"\r\n"_qs; // appended before the save's click

    const QString target = Dir_.filePath(u"large.txt"_qs);
    Form_->SaveDialogHook = [&](QString& path) {
        path = target;
        return true;
    };
    QCOMPARE(SaveAndWait(*Form_,
                         [&] {
                             Form_->Btn_SaveClick();
                             Form_->SynchronizeResult(later);
                         }),
             0);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray want = QString(expected).replace(QChar(0xdcff), u'?').toUtf8();
    QCOMPARE(f.readAll(), want);
    QVERIFY(Messages_.isEmpty());

    // A selection of most of it is gathered the same way, as it is at the click: deleting it and
    // a run's text meanwhile change nothing of what is copied.
    TReportView* view = Ui(*Form_).RichEdit1;
    const QString before = Form_->ViewText();
    const QStringList lines = before.split(u"\r\n"_qs);
    QString selected = lines[1].mid(3);
    for (int i = 2; i < 350000; ++i)
        selected += u'\n' + lines[i];
    selected += u'\n' + lines[350000].left(5);
    view->SetSelection({1, 3}, {350000, 5});
    Ui(*Form_).Pop_Copy->trigger();
    Ui(*Form_).Pop_Clear->trigger();
    Form_->SynchronizeResult(later);
    QCOMPARE(Form_->ViewText(), before.left(before.indexOf(lines[1]) + 3) +
                                    before.sliced(before.indexOf(lines[350000]) + 5) + later + u"\r\n"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text().size(), selected.size(), 120000);
    QCOMPARE(QGuiApplication::clipboard()->text(), selected);
    // The copy asked for last is the one the clipboard keeps.
    view->SelectAll();
    Ui(*Form_).Pop_Copy->trigger();
    view->SetSelection({0, 0}, {0, 4});
    Ui(*Form_).Pop_Copy->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(QGuiApplication::clipboard()->text(), lines[0].left(4));
}

void TestViewCommands::clear() {
    QTest::mouseClick(Ui(*Form_).Btn_Clear, Qt::LeftButton);
    QCOMPARE(PlainText(Ui(*Form_).RichEdit1), QString());
    QVERIFY(Ui(*Form_).RichEdit1->isEnabled());
    QVERIFY(!Ui(*Form_).Btn_Clear->isEnabled() && !Ui(*Form_).Btn_Copy->isEnabled() &&
            !Ui(*Form_).Btn_Save->isEnabled());
    QVERIFY(Ui(*Form_).Btn_ComText->isEnabled());
    // The hint does not come back; the next run writes into the empty view.
    QSignalSpy ended(Form_.get(), &TFormOrvel::RunEnded);
    QTest::mouseClick(Ui(*Form_).Btn_Stop, Qt::LeftButton);
    QVERIFY(WaitForEnd(*Form_, ended));
    QVERIFY(PlainText(Ui(*Form_).RichEdit1).startsWith(u"文件名称: "_qs));
    QVERIFY(Ui(*Form_).Btn_Copy->isEnabled());
}

void TestViewCommands::find_data() {
    QTest::addColumn<QString>("wanted");
    QTest::newRow("upper case finds lower") << u"900150983CD24FB0D6963F7D28E17F72"_qs;
    QTest::newRow("lower case") << u"352441c2"_qs;
    QTest::newRow("label") << u"sha256: "_qs;
}

void TestViewCommands::find() {
    QFETCH(QString, wanted);
    Form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form_.get()));
    Ui(*Form_).Ed_ComText->setText(wanted);
    for (int click = 0; click < 2; ++click) { // the same, first occurrence every time
        QTest::mouseClick(Ui(*Form_).Btn_ComText, Qt::LeftButton);
        QCOMPARE(SelectedText(Ui(*Form_).RichEdit1).toLower(), wanted.toLower());
        QCOMPARE(SelectionOffset(Ui(*Form_).RichEdit1),
                 PlainText(Ui(*Form_).RichEdit1).indexOf(wanted, 0, Qt::CaseInsensitive));
        QVERIFY(Ui(*Form_).RichEdit1->hasFocus());
    }
    QVERIFY(Messages_.isEmpty());
}

void TestViewCommands::findNothing() {
    Ui(*Form_).RichEdit1->SelectAll();
    // Text that is no digest (a digest gets its verdict in the box instead).
    Ui(*Form_).Ed_ComText->setText(u"no such text"_qs);
    QTest::mouseClick(Ui(*Form_).Btn_ComText, Qt::LeftButton);
    QCOMPARE(Messages_.size(), 1);
    QCOMPARE(Messages_[0].Icon, int(QMessageBox::Information));
    QCOMPARE(Messages_[0].Caption, u"提示"_qs);
    QCOMPARE(Messages_[0].Text, u"没有匹配的值！"_qs);
    QCOMPARE(SelectedText(Ui(*Form_).RichEdit1).size(), PlainText(Ui(*Form_).RichEdit1).size());
    // An empty search text looks for nothing and says nothing.
    Ui(*Form_).Ed_ComText->clear();
    QTest::mouseClick(Ui(*Form_).Btn_ComText, Qt::LeftButton);
    QCOMPARE(Messages_.size(), 1);
}

void TestViewCommands::findByEnter() {
    Form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form_.get()));
    Ui(*Form_).Ed_ComText->setText(u"352441C2"_qs);
    Ui(*Form_).Ed_ComText->setFocus();
    QTest::keyClick(Ui(*Form_).Ed_ComText, Qt::Key_Return);
    QCOMPARE(SelectedText(Ui(*Form_).RichEdit1), u"352441c2"_qs);
    QVERIFY(Ui(*Form_).RichEdit1->hasFocus());
    // While there is no report to search, Enter does nothing either.
    QTest::mouseClick(Ui(*Form_).Btn_Clear, Qt::LeftButton);
    Ui(*Form_).Btn_ComText->setEnabled(false);
    QTest::keyClick(Ui(*Form_).Ed_ComText, Qt::Key_Enter);
    QVERIFY(Messages_.isEmpty());
}

void TestViewCommands::contextMenu() {
    Form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form_.get()));
    Ui(*Form_).RichEdit1->SetSelection({}, {});
    Q_EMIT Ui(*Form_).RichEdit1->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(!Ui(*Form_).Pop_Copy->isEnabled() && !Ui(*Form_).Pop_Clear->isEnabled() &&
            Ui(*Form_).Pop_All->isEnabled());
    Ui(*Form_).PopupMenu1->close();
    // Select the MD5 line's label and delete it although the view is read-only.
    const QString before = PlainText(Ui(*Form_).RichEdit1);
    const int at = static_cast<int>(before.indexOf(u"MD5: "_qs));
    SelectOffsets(Ui(*Form_).RichEdit1, at, at + 5);
    Q_EMIT Ui(*Form_).RichEdit1->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(Ui(*Form_).Pop_Copy->isEnabled() && Ui(*Form_).Pop_Clear->isEnabled());
    Ui(*Form_).PopupMenu1->close();
    Ui(*Form_).Pop_Copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"MD5: "_qs);
    Ui(*Form_).Pop_Clear->trigger();
    QCOMPARE(PlainText(Ui(*Form_).RichEdit1), QString(before).remove(at, 5));
    // Still read-only: typing changes nothing.
    QTest::keyClicks(Ui(*Form_).RichEdit1, u"x"_qs);
    QTest::keyClick(Ui(*Form_).RichEdit1, Qt::Key_Backspace);
    QCOMPARE(PlainText(Ui(*Form_).RichEdit1), QString(before).remove(at, 5));
    Ui(*Form_).Pop_All->trigger();
    QCOMPARE(SelectedText(Ui(*Form_).RichEdit1).size(), PlainText(Ui(*Form_).RichEdit1).size());
    // A selection over many lines is copied with plain line ends, as the report is saved.
    Ui(*Form_).Pop_Copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), PlainText(Ui(*Form_).RichEdit1));
    QVERIFY(QGuiApplication::clipboard()->text().count(u'\n') > 5);
}

void TestViewCommands::primarySelection() {
    // What a selection offers to a middle click elsewhere is what Copy gives, as the selection was
    // when it was made: later edits of the report do not change it.
    TReportView* view = Ui(*Form_).RichEdit1;
    view->setFocus();
    view->SetSelection({1, 2}, {1, 2});
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
    std::unique_ptr<QMimeData> offered(view->SelectionData());
    Ui(*Form_).Pop_Copy->trigger();
    const QString copied = QGuiApplication::clipboard()->text();
    QCOMPARE(copied.count(u'\n'), 2);
    Ui(*Form_).Pop_Clear->trigger();
    Ui(*Form_).CB_Upcase->click();
    QVERIFY(offered->hasText());
    QCOMPARE(offered->text(), copied);
    QCOMPARE(offered->data(u"text/plain"_qs), copied.toUtf8());
    // Where the platform has one, the selection is on it.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection()) {
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(clipboard->text(QClipboard::Selection),
                 Form_->ViewText().replace(u"\r\n"_qs, u"\n"_qs).chopped(1));
    }
}

void TestViewCommands::caseToggle() {
    const QString lower = PlainText(Ui(*Form_).RichEdit1);
    // A line that only looks like a digest label keeps its text; no other character changes.
    Form_->SynchronizeResult(u"文件名称: /data/md5: abcdef"_qs);
    const QString withExtra = PlainText(Ui(*Form_).RichEdit1);
    Ui(*Form_).CB_Upcase->click();
    const QString upper = PlainText(Ui(*Form_).RichEdit1);
    for (const char* digest : {"900150983CD24FB0D6963F7D28E17F72", "A9993E364706816ABA3E25717850C26C9CD0D89D",
                               "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", "352441C2",
                               "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC"
                               "1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"})
        QVERIFY2(upper.contains(QLatin1String(digest)), digest);
    QVERIFY(upper.contains(u"\nMD5: "_qs) && upper.contains(u"\nSHA512: "_qs) &&
            upper.contains(u"\nCRC32: "_qs));
    QCOMPARE(upper.size(), withExtra.size());
    QVERIFY(upper.endsWith(u"文件名称: /data/md5: abcdef"_qs));
    QCOMPARE(upper.toLower(), withExtra.toLower());
    Ui(*Form_).CB_Upcase->click();
    QCOMPARE(PlainText(Ui(*Form_).RichEdit1), withExtra);
    QVERIFY(withExtra.startsWith(lower));
}

void TestViewCommands::caseToggleKeepsNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("label inside a name") << u"x CRC32: abcdefab.txt"_qs;
    QTest::newRow("label after a line break, more after the digits") << u"x\nCRC32: abcdefab.txt"_qs;
    QTest::newRow("the file's own MD5 at a line start, then more")
        << u"y\nMD5: 900150983cd24fb0d6963f7d28e17f72 copy"_qs;
    QTest::newRow("commas and letters past f") << u"z\nCRC32: ,,,,,,,,\nCRC32: abcdefgh"_qs;
    QTest::newRow("forty digits and a letter") << u"w\nSHA1: a9993e364706816aba3e25717850c26c9cd0d89dz"_qs;
}

void TestViewCommands::caseToggleKeepsNames() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = Write(dir.filePath(name), "abc");
    TFormOrvel form({file});
    const TControls ui(form);
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    QVERIFY(WaitForEnd(form, ended));
    const QString lower = form.ViewText();
    QVERIFY(lower.contains(u"文件名称: "_qs + QString(file).replace(u'\n', u"\r\n"_qs) + u"\r\n"_qs));
    // The digest lines alone change case; the name keeps every character.
    QString expected = lower;
    for (const char* line :
         {"MD5: 900150983cd24fb0d6963f7d28e17f72", "SHA1: a9993e364706816aba3e25717850c26c9cd0d89d",
          "SHA256: ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
          "SHA512: "
          "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
          "454d4423643ce80e2a9ac94fa54ca49f",
          "CRC32: 352441c2"}) {
        const QString digestLine = u"\r\n"_qs + QLatin1String(line) + u"\r\n"_qs;
        QCOMPARE(expected.count(digestLine), 1);
        const qsizetype colon = digestLine.indexOf(u':');
        expected.replace(digestLine, digestLine.left(colon) + digestLine.mid(colon).toUpper());
    }
    ui.CB_Upcase->click();
    QCOMPARE(form.ViewText(), expected);
    // What is copied and saved carries the name as it is.
    form.Btn_CopyClick();
    QVERIFY(QGuiApplication::clipboard()->text().contains(name.split(u'\n').last()));
    const QString target = dir.filePath(u"report.txt"_qs);
    form.SaveDialogHook = [&](QString& path) {
        path = target;
        return true;
    };
    QCOMPARE(SaveAndWait(form, [&] { form.Btn_SaveClick(); }), 0);
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), form.ViewText().toUtf8());
    QVERIFY(form.ViewText().contains(QString(file).replace(u'\n', u"\r\n"_qs)));
    ui.CB_Upcase->click();
    QCOMPARE(form.ViewText(), lower);
}

void TestViewCommands::caseToggleBeforeTheFirstRun() {
    TFormOrvel form({});
    const TControls ui(form);
    const QString hint = PlainText(ui.RichEdit1);
    ui.CB_Upcase->click();
    QCOMPARE(PlainText(ui.RichEdit1), hint);
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    form.WMDropFiles({File_});
    QVERIFY(WaitForEnd(form, ended));
    QVERIFY(PlainText(ui.RichEdit1).contains(u"MD5: 900150983CD24FB0D6963F7D28E17F72"_qs));
}

void TestViewCommands::batchReadsAsOneByOne() {
    // Texts added as one batch read back, copy and toggle as the same texts added one by one
    // would: each on lines of its own, CR LF, LF and a lone CR each ending one line; empty texts.
    // The digest texts are the computed ones: only their digest lines change case.
    TReportView* view = Ui(*Form_).RichEdit1;
    QStringList texts;
    QList<qsizetype> computed;
    for (int i = 0; i < 19; ++i) {
        computed << texts.size();
        texts << QStringLiteral("文件名称: /d/f%1\r\nMD5: %2\r\n")
                     .arg(i)
                     .arg(QString(32, QChar(char16_t(u'a' + i % 6))))
              << (i % 4 == 0 ? QString() : QStringLiteral("x%1\ny\rz\r\n\r\n").arg(i));
    }
    computed << texts.size();
    texts << u"CRC32: abcdef12"_qs << u"\r"_qs << u"end"_qs << u"MD5: 0123456789abcdef0123456789abcdef"_qs;
    QString expected = PlainText(view);
    for (QString text : texts)
        expected += u'\n' + text.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
    QSignalSpy appended(&view->Store(), &TReportLines::LinesAppended);
    Form_->SynchronizeResults(texts, computed);
    QCOMPARE(PlainText(view), expected);
    QCOMPARE(Form_->ViewText(), QString(expected).replace(u'\n', u"\r\n"_qs) + u"\r\n"_qs);
    QCOMPARE(appended.size(), 1); // one append for the batch
    // The toggle finds the digest lines inside the batched paragraphs, and only them.
    Ui(*Form_).CB_Upcase->click();
    const QString upper = PlainText(view);
    QCOMPARE(upper.toLower(), expected.toLower());
    QVERIFY(upper.contains(u"\nMD5: "_qs + QString(32, u'E') + u'\n'));
    QVERIFY(upper.contains(u"\nCRC32: ABCDEF12\n"_qs));
    QVERIFY(upper.contains(u"/d/f1\n"_qs));
    QVERIFY(upper.endsWith(u"\nMD5: 0123456789abcdef0123456789abcdef"_qs)); // not a computed digest
    Ui(*Form_).CB_Upcase->click();
    QCOMPARE(PlainText(view), expected);
}

QTEST_MAIN(TestViewCommands)
#include "tst_viewcommands.moc"
