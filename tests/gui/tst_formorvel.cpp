/*
 * Checks the TFormOrvel window from its first state and layout through hashing runs to closing,
 * keyboard use and accessibility. A run test fills WorkList()->FileList, attaches its QSignalSpy
 * and TProgressLog before StartHash, then waits for RunEnded, because the run is still going when
 * StartHash returns. Conditions that hold only in the middle of a run are sampled or provoked from
 * the log's first-step hook. Every test builds its own window; Dir_, the folder for the hashed
 * files, is what they share.
 */
#include "mainwindow/FormOrvel.h"
#include "tests/TestSupport.h"
#include "tests/gui/GuiSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Reports the positions the bar is given, and runs a hook inside the first step.
struct TProgressLog {
    // The connection has no context object, so the functor runs directly inside the emission and
    // stays connected as long as the form lives. It captures this: the log must stay at its
    // address and still exist whenever the form steps.
    explicit TProgressLog(TFormOrvel& form) {
        QObject::connect(&form, &TFormOrvel::ProgressStepped, [this](int p) {
            Positions << p;
            // The position is appended before the size is tested, so the hook runs at the first
            // step alone, and the step does not return until the hook has.
            if (OnFirst && Positions.size() == 1)
                OnFirst();
        });
    }
    QList<int> Positions;
    // Set it before StartHash. A QVERIFY in here would leave just the lambda, not the test, so
    // hooks store what they see in a local that the test checks afterwards.
    std::function<void()> OnFirst;
};

} // namespace

class TestFormOrvel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A failure in initTestCase makes QtTest skip the other tests, so they can use Dir_ without
    // checking it again.
    void initTestCase() { QVERIFY(Dir_.isValid()); }
    void initialState();
    void anchorsFollowResize();
    void runThroughControlStates();
    // QtTest calls progressValues once for each row that the _data slot of the same name adds;
    // contextMenuFromTheKeyboard works the same way.
    void progressValues_data();
    void progressValues();
    void cancelInTheMiddleOfAFile();
    void secondRunAppends();
    void closeDuringRun();
    void escapeClosesFromAnyControl();
    void labelsAndAccessibleNames();
    void tabOrderFollowsTheLayout();
    void contextMenuFromTheKeyboard_data();
    void contextMenuFromTheKeyboard();

private:
    // Lives as long as the test object, so files written by one test or data row are still there
    // for the next. Tests therefore use file names of their own.
    QTemporaryDir Dir_;
};

void TestFormOrvel::initialState() {
    TFormOrvel form({});
    const TControls ui(form);
    QCOMPARE(form.windowTitle(), u"Tavrin 1.4.5"_qs);
    QCOMPARE(form.size(), QSize(510, 398));
    QCOMPARE(form.minimumSize(), QSize(510, 398));
    QVERIFY(!ui.RichEdit1->isEnabled());
    QCOMPARE(PlainText(ui.RichEdit1), u"\n\n\n\n请拖拽文件或者文件夹到这里进行校验 ..."_qs);
    QCOMPARE(ui.RichEdit1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(ui.RichEdit1->Store().IsHint()); // centred
    QVERIFY(!ui.Btn_Stop->isEnabled());
    QCOMPARE(ui.Btn_Stop->text(), u"停止(&A)"_qs);
    QVERIFY(form.StopButtonMode() == TFormOrvel::TStopButtonMode::Stop);
    for (QPushButton* b : {ui.Btn_ComText, ui.Btn_Clear, ui.Btn_Copy, ui.Btn_Save})
        QVERIFY(!b->isEnabled());
    QVERIFY(ui.Btn_Browse->isEnabled() && ui.Btn_Exit->isEnabled() && ui.Ed_ComText->isEnabled());
    QStringList names, checked;
    for (QCheckBox* box : form.CheckBoxes()) {
        names << box->objectName();
        if (box->isChecked())
            checked << box->objectName();
    }
    // Compared as a list, so the order in which CheckBoxes() returns the boxes is fixed too, with
    // CB_SHA512 at the end and not beside the other algorithms.
    QCOMPARE(names, QStringList({u"CB_MD5"_qs, u"CB_SHA1"_qs, u"CB_CRC32"_qs, u"CB_SHA256"_qs, u"CB_Path"_qs,
                                 u"CB_Size"_qs, u"CB_Ver"_qs, u"CB_Time"_qs, u"CB_CalcTime"_qs,
                                 u"CB_Upcase"_qs, u"CB_SHA512"_qs}));
    // Eleven boxes less the two named in the next check: together they pin the default of each
    // box.
    QCOMPARE(checked.size(), 9);
    QVERIFY(!ui.CB_CalcTime->isChecked() && !ui.CB_Upcase->isChecked());
    // As a child of the bar, the label has coordinates relative to it, which is why
    // anchorsFollowResize compares its geometry with the bar's contentsRect().
    QCOMPARE(ui.Lb_Txt->parentWidget(), ui.ProgressBar);
    QCOMPARE(ui.Lb_Txt->text(), QString());
    QCOMPARE(ui.ProgressBar->value(), 0);
    QCOMPARE(ui.Btn_ComText->text(), u"查找(&F)"_qs);
    QCOMPARE(ui.Btn_Browse->text(), u"浏览(&B)..."_qs);
}

void TestFormOrvel::anchorsFollowResize() {
    TFormOrvel form({});
    const TControls ui(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The last size is smaller than the one before it, so the controls must also come back
    // correctly when the window shrinks. None is below the minimum of 510 by 398, which would not
    // be applied as given.
    for (const QSize size : {QSize(510, 398), QSize(900, 700), QSize(640, 420)}) {
        form.resize(size);
        // The rectangles below are those of a 504 by 369 client area, and dx and dy are what the
        // window has beyond it. Even the smallest size gives 6 and 29; 900 by 700 gives 396 and
        // 331, which puts Btn_Exit at x 421 + 396 = 817 and y 337 + 331 = 668.
        const int dx = size.width() - 504, dy = size.height() - 369;
        // Left+bottom keeps its place against the bottom; right+bottom moves with both edges;
        // left+right+bottom stretches; all four stretches both ways.
        QCOMPARE(ui.Btn_Browse->geometry(), QRect(14, 337 + dy, 69, 23));
        QCOMPARE(ui.Btn_Exit->geometry(), QRect(421 + dx, 337 + dy, 69, 23));
        QCOMPARE(ui.Btn_ComText->geometry(), QRect(434 + dx, 304 + dy, 56, 23));
        QCOMPARE(ui.Ed_ComText->geometry(), QRect(56, 305 + dy, 370 + dx, 21));
        QCOMPARE(ui.ProgressBar->geometry(), QRect(56, 284 + dy, 433 + dx, 14));
        QCOMPARE(ui.RichEdit1->geometry(), QRect(8, 8, 488 + dx, 212 + dy));
        QCOMPARE(ui.CB_Path->geometry().topLeft(), QPoint(56, 230 + dy));
        QCOMPARE(ui.Lb_Txt->geometry(), ui.ProgressBar->contentsRect());
        QCOMPARE(ui.Lb_Txt->alignment(), Qt::AlignCenter);
    }
    // No box overlaps its right-hand neighbour, whatever the font gave it.
    QVERIFY(ui.CB_MD5->geometry().right() < ui.CB_SHA1->x());
    QVERIFY(ui.CB_SHA1->geometry().right() < ui.CB_SHA256->x());
    QVERIFY(ui.CB_Path->geometry().right() < ui.CB_Size->x());
    QVERIFY(ui.CB_CalcTime->geometry().right() < ui.CB_Upcase->x());
}

void TestFormOrvel::runThroughControlStates() {
    const QByteArray data = Pattern(100);
    const QString file = Write(Dir_.filePath(u"states"_qs), data);
    TFormOrvel form({});
    const TControls ui(form);
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    // With size, version and time off, the report holds just the name and the digests, so the
    // whole text can be compared at the end without knowing the file's time.
    ui.CB_Size->setChecked(false);
    ui.CB_Ver->setChecked(false);
    ui.CB_Time->setChecked(false);
    bool checkedRunning = false;
    TProgressLog log(form);
    log.OnFirst = [&] {
        // These states exist only while the run lasts, so they are gathered into one flag here.
        // The flag starts false, so the check also fails if no step is ever made.
        checkedRunning = ui.Btn_Stop->isEnabled() && ui.Btn_Stop->text() == u"停止(&A)"_qs &&
                         !ui.Btn_Copy->isEnabled() && !ui.CB_MD5->isEnabled() && ui.RichEdit1->isEnabled();
    };
    form.WorkList()->FileList << file;
    form.StartHash();
    QVERIFY(form.IsRunning());
    QVERIFY(WaitForEnd(form, ended));
    QVERIFY(checkedRunning);
    QCOMPARE(ui.Btn_Stop->text(), u"开始(&R)"_qs);
    QVERIFY(form.StopButtonMode() == TFormOrvel::TStopButtonMode::Start);
    QVERIFY(ui.Btn_Stop->isEnabled());
    for (QPushButton* b : {ui.Btn_ComText, ui.Btn_Clear, ui.Btn_Copy, ui.Btn_Save})
        QVERIFY(b->isEnabled());
    for (QCheckBox* box : form.CheckBoxes())
        QVERIFY(box->isEnabled());
    QVERIFY(!ui.RichEdit1->Store().IsHint()); // aligned left
    // Not const, because replace() below edits the string in place: the digest text has CRLF line
    // ends, the view's plain text has line feeds.
    QString digests = Digests(data);
    // Each text on lines of its own: the header, then the digest text and its empty line.
    QCOMPARE(PlainText(ui.RichEdit1),
             u"文件名称: "_qs + file + u"\n"_qs + digests.replace(u"\r\n"_qs, u"\n"_qs));
    QCOMPARE(ui.Lb_Txt->text(), u"1/1"_qs);
}

void TestFormOrvel::progressValues_data() {
    QTest::addColumn<QList<qint64>>("sizes"); // -1: a path that does not exist
    // Each path has an equal share of 100, and one that fails uses its share in a single step.
    // Halves go to the even number: with 8 files a share is 12.5, so step one shows 12 and step
    // three, 37.5, shows 38.
    QTest::addColumn<QList<int>>("positions");
    // Keep this row first: the later rows write p0 and p2 into the same folder, and then the two
    // paths meant to be missing here would exist.
    QTest::newRow("8 files, first and third fail")
        << QList<qint64>{-1, 1, -1, 1, 1, 1, 1, 1} << QList<int>{12, 25, 38, 50, 62, 75, 88, 100};
    QTest::newRow("3 files of one block") << QList<qint64>{3, 3, 3} << QList<int>{33, 67, 100};
    // 16384000 bytes are 2.5 blocks of 6553600, so a full block is worth 40 and the half block
    // brings the last 20.
    QTest::newRow("two and a half blocks") << QList<qint64>{16384000} << QList<int>{40, 80, 100};
    // Each of the four files is worth 25. The empty one adds its share without a step of its own,
    // so 50 is never reported and the next file goes straight from 25 to 75.
    QTest::newRow("empty file makes no step") << QList<qint64>{5, 0, 5, 5} << QList<int>{25, 75, 100};
}

void TestFormOrvel::progressValues() {
    QFETCH(QList<qint64>, sizes);
    QFETCH(QList<int>, positions);
    TFormOrvel form({});
    const TControls ui(form);
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    TProgressLog log(form);
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // A negative size puts the bare path in the list without writing a file there.
        const QString path = Dir_.filePath(QStringLiteral("p%1").arg(i));
        form.WorkList()->FileList << (sizes[i] < 0 ? path : Write(path, Pattern(sizes[i])));
    }
    form.StartHash();
    QVERIFY(WaitForEnd(form, ended));
    QCOMPARE(log.Positions, positions);
    QCOMPARE(ui.ProgressBar->value(), positions.last());
    // Failed and empty files count as well, so the label ends at the full number, such as 8/8 for
    // the first row.
    QCOMPARE(ui.Lb_Txt->text(), QStringLiteral("%1/%1").arg(sizes.size()));
}

void TestFormOrvel::cancelInTheMiddleOfAFile() {
    const QString big = Write(Dir_.filePath(u"big"_qs), Pattern(16384000));
    const QString next = Write(Dir_.filePath(u"next"_qs), "next");
    TFormOrvel form({});
    const TControls ui(form);
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    TProgressLog log(form);
    // The click is handled inside the step, while the button is still in its Stop mode, so the run
    // is told to stop before it can report a second position.
    log.OnFirst = [&] { QTest::mouseClick(ui.Btn_Stop, Qt::LeftButton); };
    form.WorkList()->FileList << big << next;
    form.StartHash();
    QVERIFY(WaitForEnd(form, ended));
    // Two files share the bar, so the first block of the big one, 40 percent of it, is worth 20. A
    // further entry would mean that hashing went on after the click.
    QCOMPARE(log.Positions, QList<int>{20});
    QVERIFY2(PlainText(ui.RichEdit1).endsWith(u"\n取消操作！\n"_qs), qPrintable(PlainText(ui.RichEdit1)));
    // A file that was cut short gets no digests, and the label below, still at 1/2, shows that the
    // second file was not begun.
    QVERIFY(!PlainText(ui.RichEdit1).contains(u"MD5"_qs));
    QCOMPARE(ui.Lb_Txt->text(), u"1/2"_qs);
    QCOMPARE(ui.Btn_Stop->text(), u"开始(&R)"_qs);
}

void TestFormOrvel::secondRunAppends() {
    const QString file = Write(Dir_.filePath(u"again"_qs), "again");
    TFormOrvel form({file});
    const TControls ui(form);
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    // The command line is taken once the event loop runs, so that the window shows first.
    QVERIFY(!form.IsRunning());
    QVERIFY(form.WorkList()->FileList.isEmpty());
    QVERIFY(WaitForEnd(form, ended));
    const QString first = PlainText(ui.RichEdit1);
    QTest::mouseClick(ui.Btn_Stop, Qt::LeftButton); // start mode
    QVERIFY(form.IsRunning());
    // The spy still holds the signal of the first run, so the wait is for a total of two.
    QVERIFY(WaitForEnd(form, ended, 2));
    QCOMPARE(PlainText(ui.RichEdit1), first + u"\n"_qs + first);
    QVERIFY(first.startsWith(u"文件名称: "_qs + file));
}

void TestFormOrvel::closeDuringRun() {
    const QString big = Write(Dir_.filePath(u"close"_qs), Pattern(16384000));
    TFormOrvel form({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    TProgressLog log(form);
    // Written by the queued call once close() returns, which is after the run has been stopped, so
    // it is read only after WaitForEnd.
    bool closed = false;
    // Queued: a close is a user event, served between UI steps, never inside one.
    log.OnFirst = [&] {
        QMetaObject::invokeMethod(
            &form, [&] { closed = form.close(); }, Qt::QueuedConnection);
    };
    // A second close request while the first one waits is refused, and releases nothing.
    bool secondAccepted = true;
    // RunEnded comes while the first close is still waiting for the run, which is the moment a
    // second request has to be refused.
    connect(&form, &TFormOrvel::RunEnded, [&] {
        form.close();
        // A new QCloseEvent starts out accepted, so false afterwards can only mean that the window
        // refused it. Sending it by hand makes that flag readable.
        QCloseEvent again;
        QCoreApplication::sendEvent(&form, &again);
        secondAccepted = again.isAccepted();
    });
    form.WorkList()->FileList << big << big;
    form.StartHash();
    QVERIFY(WaitForEnd(form, ended));
    QVERIFY(closed);
    QVERIFY(!secondAccepted);
    QVERIFY(!form.isVisible());
    // Closing gives up the work list, and a null WorkList() is how the tests here recognise a
    // completed close.
    QCOMPARE(form.WorkList(), nullptr);
    QVERIFY(PlainText(Ui(form).RichEdit1).endsWith(u"取消操作！\n"_qs));
    // Nothing starts once the list is gone.
    form.StartHash();
    QVERIFY(!form.IsRunning());
}

void TestFormOrvel::escapeClosesFromAnyControl() {
    // RichEdit1 is disabled in a new window, so its case covers Escape sent to a control that
    // takes no input itself. Each name needs a fresh window, because the one before is closed.
    for (const char* name : {"Ed_ComText", "RichEdit1", "CB_MD5", "Btn_Browse"}) {
        TFormOrvel form({});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* control = form.findChild<QWidget*>(QLatin1String(name));
        QVERIFY(control);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
        QVERIFY2(!form.isVisible(), name);
        QCOMPARE(form.WorkList(), nullptr);
    }
}

void TestFormOrvel::labelsAndAccessibleNames() {
    TFormOrvel form({});
    const TControls ui(form);
    const std::pair<QLabel*, QWidget*> buddies[] = {
        {ui.Lb1, ui.CB_Path}, {ui.Lb2, ui.CB_MD5}, {ui.Lb3, ui.ProgressBar}, {ui.Lb4, ui.Ed_ComText}};
    for (const auto& [label, field] : buddies)
        QCOMPARE(label->buddy(), field);
    QCOMPARE(ui.RichEdit1->accessibleName(), u"结果"_qs);
    QCOMPARE(ui.Ed_ComText->accessibleName(), u"比较"_qs);
    QCOMPARE(ui.ProgressBar->accessibleName(), u"进度"_qs);
    // Each row's label reaches every box of the row, not only its buddy.
    for (QCheckBox* box : {ui.CB_Path, ui.CB_Size, ui.CB_Ver, ui.CB_Time, ui.CB_CalcTime, ui.CB_Upcase})
        QCOMPARE(box->accessibleDescription(), u"设置"_qs);
    for (QCheckBox* box : {ui.CB_MD5, ui.CB_SHA1, ui.CB_SHA256, ui.CB_SHA512, ui.CB_CRC32})
        QCOMPARE(box->accessibleDescription(), u"算法"_qs);
    // A main window, a frame to screen readers, named by its title.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), form.windowTitle());
}

void TestFormOrvel::tabOrderFollowsTheLayout() {
    TFormOrvel form({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Every control that Tab can reach, enabled, in the order of the layout: rows from the top
    // (by their middle, as a field and its button share a row), each row from the left.
    QList<QWidget*> expected;
    for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if ((control->focusPolicy() & Qt::TabFocus) && control->isVisible()) {
            control->setEnabled(true);
            expected << control;
        }
    std::sort(expected.begin(), expected.end(), [](const QWidget* a, const QWidget* b) {
        const QRect x = a->geometry(), y = b->geometry();
        // Pairs compare the middle first, then the left edge. Ed_ComText (top 305, height 21) and
        // Btn_ComText (top 304, height 23) both have their middle at 315, so the field at 56 comes
        // before the button at 434; sorting by top would swap them.
        return std::pair(x.center().y(), x.left()) < std::pair(y.center().y(), y.left());
    });
    // Fixes the number of stops, so a control that drops out of the Tab chain, and so out of both
    // lists, is still noticed. Change it when a control is added or removed.
    QCOMPARE(expected.size(), 22);
    QCOMPARE(expected.first()->objectName(), u"RichEdit1"_qs);
    QStringList want, got;
    for (const QWidget* w : expected)
        want << w->objectName();
    // Tab from the first around to it again, and Shift+Tab back.
    expected.first()->setFocus();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Recorded before the key, so the list starts with the first control and the last Tab must
        // wrap around to it.
        got << form.focusWidget()->objectName();
        QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(got, want);
    QCOMPARE(form.focusWidget(), expected.first());
    got.clear();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Here the key comes first and each name is prepended: the first press goes from the first
        // control to the last, and the finished list reads in forward order again.
        QTest::keyClick(form.focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        got.prepend(form.focusWidget()->objectName());
    }
    QCOMPARE(got, want);
}

void TestFormOrvel::contextMenuFromTheKeyboard_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("menu"); // the object name of the menu that opens
    const int shiftF10[] = {Qt::Key_F10, int(Qt::ShiftModifier)}, menuKey[] = {Qt::Key_Menu, 0};
    // std::pair decays the literals and arrays to pointers, which gives both entries one type. The
    // pairs point into the two arrays above and do not copy them. Two keys on five controls make
    // ten rows, named like "Menu key on CB_MD5".
    for (const auto& [how, keys] : {std::pair{"Shift+F10", shiftF10}, std::pair{"Menu key", menuKey}}) {
        const auto row = [&](const char* control, const char* menu) {
            QTest::addRow("%s on %s", how, control)
                << QString::fromLatin1(control) << keys[0] << keys[1] << QString::fromLatin1(menu);
        };
        // Controls without a menu of their own open the window's.
        row("Btn_Exit", "SystemMenu");
        row("CB_MD5", "SystemMenu");
        row("CB_Upcase", "SystemMenu");
        // The report and the compare field keep theirs.
        row("RichEdit1", "PopupMenu1");
        row("Ed_ComText", "qt_edit_menu"); // QLineEdit's own
    }
}

void TestFormOrvel::contextMenuFromTheKeyboard() {
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, menu);
    TFormOrvel form({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* target = form.findChild<QWidget*>(control);
    QVERIFY(target);
    target->setEnabled(true); // the report takes input once a run started
    target->setFocus();
    auto* view = qobject_cast<TReportView*>(target);
    // Null for each control but the report, so the steps that concern the caret are skipped for
    // the others.
    if (view) {
        // The report's menu opens where its caret is.
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << u"line %1"_qs.arg(i);
        form.SynchronizeResults(lines);
        view->SetSelection({3, 1}, {5, 4});
        target->setFocus();
    }
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Polled, as the menu need not be open yet when keyClick returns.
    QTRY_VERIFY(QApplication::activePopupWidget());
    QWidget* popup = QApplication::activePopupWidget();
    QCOMPARE(popup->objectName(), menu);
    if (view) {
        const QPoint caret = view->viewport()->mapToGlobal(view->CaretRect({5, 4}).center());
        // The horizontal and vertical distances are added: 2 and 4 pixels pass, 3 and 4 do not.
        // Both points are in screen coordinates, since a popup is a window of its own.
        QVERIFY2((popup->pos() - caret).manhattanLength() <= 6,
                 qPrintable(u"menu at %1,%2, caret at %3,%4"_qs.arg(popup->x())
                                .arg(popup->y())
                                .arg(caret.x())
                                .arg(caret.y())));
    }
    // An open popup would still be the active one in the next row. Closing it must leave the main
    // window open.
    popup->close();
    QVERIFY(form.isVisible());
}

QTEST_MAIN(TestFormOrvel)
#include "tst_formorvel.moc"
