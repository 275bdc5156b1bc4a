/*
 * Drives a real, shown TLineView with keys, mouse events, scroll bar moves and model changes, then
 * checks the caret, selection, rows, signals and painted pixels that result. The text comes from
 * TTestLines, which stores lines or makes them up by number and reports changes through LinesReset
 * and LinesAppended. A fresh pair of model and view is built before each test function or data row
 * and deleted after it, so no state passes from one to the next. Tests mostly place the caret or
 * scroll first, act, and then compare positions as line and column pairs.
 */
#include "mainwindow/LineView.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <vector>

using namespace tavrin;

namespace {

// The lines in memory, or made on demand: "line N" for as many as asked, with no memory.
class TTestLines final : public TReportLines {
public:
    // A nonzero Made_ wins over Texts_, so the model is in one of two modes. Append belongs to the
    // stored mode and MakeMore to the made one; lines appended to Texts_ while Made_ is set would
    // not be counted.
    qsizetype LineCount() const override { return Made_ ? Made_ : static_cast<qsizetype>(Texts_.size()); }
    QString LineText(qsizetype line) const override {
        return Made_ ? QStringLiteral("line %1").arg(line) : Texts_[static_cast<std::size_t>(line)];
    }
    TLineMark LineMark(qsizetype line) const override {
        return Marked_.contains(line) ? TLineMark::Failure : TLineMark::Plain;
    }
    bool IsHint() const override { return Hint_; }

    // Leaves the made mode, replaces the text and signals last, so that a slot reading the model
    // during LinesReset finds the new lines and the new hint flag together. Because `hint`
    // defaults to false, a plain Set also ends an earlier hint.
    void Set(const QStringList& texts, bool hint = false) {
        Made_ = 0;
        Texts_.assign(texts.begin(), texts.end());
        Hint_ = hint;
        Q_EMIT LinesReset();
    }
    // Clearing Texts_ makes Make(0) an empty model, since a zero Made_ falls back to the stored
    // lines.
    void Make(qsizetype count) {
        Texts_.clear();
        Made_ = count;
        Q_EMIT LinesReset();
    }
    void Append(const QStringList& texts) {
        // Taken before the insert, because the signal carries the number of the first new line:
        // with 3 lines held and 2 appended it is 3.
        const qsizetype first = LineCount();
        Texts_.insert(Texts_.end(), texts.begin(), texts.end());
        Q_EMIT LinesAppended(first);
    }
    // Expects Make to have been called before: starting from zero, the made lines would hide the
    // stored ones.
    void MakeMore(qsizetype count) {
        const qsizetype first = Made_;
        Made_ += count;
        Q_EMIT LinesAppended(first);
    }
    // Tests change this directly and no signal follows, so a Set is needed afterwards to announce
    // the new marks to the view.
    QList<qsizetype> Marked_;

private:
    std::vector<QString> Texts_;
    qsizetype Made_ = 0;
    bool Hint_ = false;
};

// Has no space or punctuation, so a row can end only in the middle of the run.
const QString Digest = QString(128, QLatin1Char('7'));

QStringList Lines(qsizetype count, const QString& text) {
    QStringList lines;
    for (qsizetype i = 0; i < count; ++i)
        lines.append(text.arg(i));
    return lines;
}

// Sends each key combination of `keys` ("Shift+Right Ctrl+End") to `widget`.
void SendKeys(QWidget* widget, const QString& keys) {
    for (const QString& key : keys.split(QLatin1Char(' '))) {
        // Only the first combination of the parsed sequence is used, so chords such as "Ctrl+K,
        // Ctrl+C" can't be sent. The parts of `keys` must be separated by exactly one space.
        const QKeyCombination combination = QKeySequence::fromString(key)[0];
        QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
    }
}

// The point to click for the place whose caret rectangle is given: its left edge, halfway down the
// row, well away from the rows above and below.
QPoint Middle(const QRect& caret) {
    return {caret.left(), caret.center().y()};
}

} // namespace

// Lets the data tables of QTest::addColumn and QFETCH hold positions. It has to stand at global
// scope, outside the namespaces.
Q_DECLARE_METATYPE(TTextPos)

class TestLineView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    // Qt Test pairs a slot with the one of the same name plus _data, and runs it once for each row
    // that one adds, with init and cleanup around each run.
    void wrap_data();
    void wrap();
    void scrollRange();
    void millionLines();
    void appendsShowTheEnd();
    void keys_data();
    void keys();
    void pageKeys();
    void selectionComesIntoSight();
    void mouse();
    void dragScrolls();
    void signalsToTheWindow();
    void selectionMade_data();
    void selectionMade();
    void resetClamps();
    void hint();
    void marks();
    void caretAndFocus();
    void hostileLines();
    void accessible();

private:
    // Both objects are owned by the test class through plain pointers, without a parent; init
    // creates them and cleanup deletes them.
    TTestLines* Lines_ = nullptr;
    TLineView* View_ = nullptr;
};

// The fixed-pitch font gives equal columns equal x positions, on which the expected places of Up
// and Down rest. Waiting for exposure and asking for the focus come last, so that tests start with
// a laid out, visible view.
void TestLineView::init() {
    Lines_ = new TTestLines;
    View_ = new TLineView;
    View_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    View_->SetLines(Lines_);
    View_->resize(400, 300);
    View_->show();
    QVERIFY(QTest::qWaitForWindowExposed(View_));
    View_->setFocus();
}

void TestLineView::cleanup() {
    // The view goes first because it was given the pointer to the lines and may still use it while
    // it is destroyed.
    delete View_;
    delete Lines_;
}

void TestLineView::wrap_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wraps"); // at the narrower of two widths
    QTest::newRow("short") << QStringLiteral("MD5: 0123") << false;
    // 136 characters in total, the one row over the 100 character limit that wrap() tests for at
    // its end; the path row has 74.
    QTest::newRow("digest without a break") << QStringLiteral("SHA512: ") + Digest << true;
    QTest::newRow("path with spaces")
        << QStringLiteral("文件: /home/user/a folder/") + QString(30, QLatin1Char('x')) +
               QStringLiteral(" and more words here")
        << true;
    QTest::newRow("empty") << QString() << false;
}

void TestLineView::wrap() {
    QFETCH(QString, text);
    QFETCH(bool, wraps);
    Lines_->Set({QStringLiteral("before"), text, QStringLiteral("after")});
    int rows[2] = {};
    for (const int width : {250, 900}) {
        View_->resize(width, 300);
        const int count = View_->RowCount(1);
        // The comparison serves as the index: the narrow width fills rows[0], the wide one
        // rows[1].
        rows[width == 900] = count;
        QCOMPARE(View_->RowCount(0), 1);
        // The first row starts at column 0, later rows must start strictly further on, and asking
        // one row past the last gives -1. An empty line still has one row.
        QCOMPARE(View_->RowStart(1, 0), 0);
        // The rows cut the text in order, and every row but an empty line's holds text.
        for (int row = 1; row < count; ++row)
            QVERIFY(View_->RowStart(1, row) > View_->RowStart(1, row - 1));
        QCOMPARE(View_->RowStart(1, count), -1);
        // No row runs past the view's right edge.
        for (qsizetype column = 0; column <= text.size(); ++column)
            QVERIFY2(View_->CaretRect({1, column}).right() < View_->viewport()->width(),
                     qPrintable(QString::number(column)));
    }
    QCOMPARE(rows[0] > 1, wraps);
    QVERIFY(rows[0] >= rows[1]);
    if (text.size() > 100) // the digest fits on one row of a wide view
        QCOMPARE(rows[1] < rows[0], true);
}

void TestLineView::scrollRange() {
    // 200 lines that each take one row at the wide width and several at the narrow one.
    View_->resize(900, 300);
    // The lines have 62 to 64 characters. They are appended to an empty model, so the view should
    // follow them to the end without being told to scroll.
    Lines_->Append(Lines(200, QStringLiteral("%1 ") + QString(60, QLatin1Char('a'))));
    const auto [wideFirst, wideLast] = View_->LinesInSight();
    const int wideMaximum = View_->verticalScrollBar()->maximum();
    // The end is shown, and the range is what is left above the last page's lines.
    QCOMPARE(wideLast, 199);
    QCOMPARE(wideMaximum, wideFirst);
    QVERIFY(wideMaximum > 150 && wideMaximum < 199);
    View_->resize(250, 300);
    const int narrowMaximum = View_->verticalScrollBar()->maximum();
    QVERIFY(View_->RowCount(0) > 1);
    // Wrapped lines are taller, so fewer fit on the last page and its top line has a higher
    // number.
    QVERIFY(narrowMaximum > wideMaximum);
    // The view stood at the end before the resize and has to stay there, although the same top
    // line would now leave the end out of sight.
    QCOMPARE(View_->LinesInSight().second, 199);
    // Scrolled to the top and back down by the bar.
    View_->verticalScrollBar()->setValue(0);
    QCOMPARE(View_->TopRow(), (TViewRow{0, 0}));
    QCOMPARE(View_->LinesInSight().first, 0);
    // The bar counts lines and not rows, so setting a value puts the first row of that line at the
    // top.
    View_->verticalScrollBar()->setValue(50);
    QCOMPARE(View_->TopRow(), (TViewRow{50, 0}));
    // The bar's arrow moves by rows: the top line's second row comes to the top.
    View_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(View_->TopRow(), (TViewRow{50, 1}));
    View_->verticalScrollBar()->setValue(View_->verticalScrollBar()->maximum());
    QCOMPARE(View_->LinesInSight().second, 199);
    // A wheel notch scrolls rows up.
    const TViewRow before = View_->TopRow();
    // 120 is one notch in Qt's units, eighths of a degree, and a positive value turns the wheel
    // away from the user. The view was just moved to the end, so there are rows above to scroll
    // to.
    QWheelEvent wheel(QPointF(10, 10), View_->mapToGlobal(QPointF(10, 10)), {}, {0, 120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(View_->viewport(), &wheel);
    QVERIFY(View_->TopRow() < before);
}

void TestLineView::millionLines() {
    // Ten million lines made on demand: nothing the view does may walk them all.
    Lines_->Make(10'000'000);
    QCOMPARE(View_->LinesInSight().first, 0);
    View_->ScrollToEnd();
    QCOMPARE(View_->LinesInSight().second, 9'999'999);
    SendKeys(View_, QStringLiteral("Ctrl+Home"));
    QCOMPARE(View_->Caret(), (TTextPos{0, 0}));
    QCOMPARE(View_->LinesInSight().first, 0);
    SendKeys(View_, QStringLiteral("Ctrl+Shift+End"));
    QCOMPARE(View_->Anchor(), (TTextPos{0, 0}));
    QCOMPARE(View_->Caret(), (TTextPos{9'999'999, 12}));
    QCOMPARE(View_->LinesInSight().second, 9'999'999);
    // A jump into the middle, which can't be reached cheaply by walking from either end.
    View_->SetSelection({5'000'000, 2}, {5'000'000, 4});
    const auto [first, last] = View_->LinesInSight();
    QVERIFY(first <= 5'000'000 && 5'000'000 <= last);
    View_->resize(200, 200);
    // grab() paints at once, so the narrower layout is worked out here and not at some later
    // event.
    View_->grab();
    QVERIFY(View_->LinesInSight().first <= 5'000'000);
}

void TestLineView::appendsShowTheEnd() {
    Lines_->Make(10);
    View_->verticalScrollBar()->setValue(0);
    // Many small appends between two passes of the event loop.
    for (int i = 0; i < 1000; ++i)
        Lines_->MakeMore(3);
    QCoreApplication::processEvents();
    // 10 + 1000 × 3 = 3010 lines, so the last one has the number 3009.
    QCOMPARE(View_->LinesInSight().second, 3009);
    QCOMPARE(View_->verticalScrollBar()->value(), View_->verticalScrollBar()->maximum());
    // Shown after each append, also when the user scrolled away.
    View_->verticalScrollBar()->setValue(5);
    Lines_->MakeMore(1);
    // No event loop runs between the append and this question, so a view that puts off its layout
    // must bring it up to date before it answers.
    QCOMPARE(View_->LinesInSight().second, 3010);
    // Lines appended to a view that shows text: the selection stays.
    View_->SetSelection({2, 1}, {4, 3});
    Lines_->MakeMore(100);
    QCOMPARE(View_->SelectionStart(), (TTextPos{2, 1}));
    QCOMPARE(View_->SelectionEnd(), (TTextPos{4, 3}));
}

void TestLineView::keys_data() {
    QTest::addColumn<TTextPos>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<TTextPos>("anchor");
    QTest::addColumn<TTextPos>("caret");
    // The lines: "alpha beta", "gamma", "", "delta epsilon", in a fixed-pitch font.
    QTest::newRow("right") << TTextPos{0, 0} << QStringLiteral("Right") << TTextPos{0, 1} << TTextPos{0, 1};
    QTest::newRow("shift right thrice")
        << TTextPos{0, 0} << QStringLiteral("Shift+Right Shift+Right Shift+Right") << TTextPos{0, 0}
        << TTextPos{0, 3};
    // Column 10 is the place after the last character of "alpha beta". The line end counts as one
    // step, so Right from there reaches column 0 of the next line.
    QTest::newRow("right at a line's end goes on")
        << TTextPos{0, 10} << QStringLiteral("Right") << TTextPos{1, 0} << TTextPos{1, 0};
    QTest::newRow("left at a line's start goes back")
        << TTextPos{1, 0} << QStringLiteral("Left") << TTextPos{0, 10} << TTextPos{0, 10};
    QTest::newRow("left at the start stays")
        << TTextPos{0, 0} << QStringLiteral("Left") << TTextPos{0, 0} << TTextPos{0, 0};
    QTest::newRow("shift down keeps the column")
        << TTextPos{0, 2} << QStringLiteral("Shift+Down") << TTextPos{0, 2} << TTextPos{1, 2};
    // The empty line has only column 0, so the caret passes through {2, 0}. The second Down must
    // go back to the column the movement began with, 3, and not to the one it last stood at.
    QTest::newRow("down over an empty line keeps the column")
        << TTextPos{1, 3} << QStringLiteral("Down Down") << TTextPos{3, 3} << TTextPos{3, 3};
    // With no row above, Up goes to the start of the text instead of leaving the caret at column
    // 4; Down on the last row goes to the end in the same way.
    QTest::newRow("up at the top goes to the start")
        << TTextPos{0, 4} << QStringLiteral("Up") << TTextPos{0, 0} << TTextPos{0, 0};
    QTest::newRow("down at the bottom goes to the end")
        << TTextPos{3, 2} << QStringLiteral("Down") << TTextPos{3, 13} << TTextPos{3, 13};
    QTest::newRow("end") << TTextPos{0, 3} << QStringLiteral("End") << TTextPos{0, 10} << TTextPos{0, 10};
    QTest::newRow("shift home") << TTextPos{3, 5} << QStringLiteral("Shift+Home") << TTextPos{3, 5}
                                << TTextPos{3, 0};
    // End goes to column 13, the length of "delta epsilon", and Shift+Left takes one off. The
    // anchor stays at 5 through both.
    QTest::newRow("shift end then shift left")
        << TTextPos{3, 5} << QStringLiteral("Shift+End Shift+Left") << TTextPos{3, 5} << TTextPos{3, 12};
    QTest::newRow("ctrl end") << TTextPos{1, 1} << QStringLiteral("Ctrl+End") << TTextPos{3, 13}
                              << TTextPos{3, 13};
    QTest::newRow("ctrl shift home") << TTextPos{1, 2} << QStringLiteral("Ctrl+Shift+Home") << TTextPos{1, 2}
                                     << TTextPos{0, 0};
    QTest::newRow("ctrl home") << TTextPos{3, 4} << QStringLiteral("Ctrl+Home") << TTextPos{0, 0}
                               << TTextPos{0, 0};
    QTest::newRow("select all") << TTextPos{1, 1} << QStringLiteral("Ctrl+A") << TTextPos{0, 0}
                                << TTextPos{3, 13};
    // Shift+Down takes the caret to {2, 0}. A plain step left from there would give {1, 5}; with a
    // selection, Left must drop it and stop at its start, {1, 1}.
    QTest::newRow("left ends a selection at its start")
        << TTextPos{1, 1} << QStringLiteral("Shift+Down Left") << TTextPos{1, 1} << TTextPos{1, 1};
    // Selected backwards: the caret goes over {2, 0} to {1, 4} while the anchor stays at {3, 4}.
    // Right goes to the later end, here the anchor, and not to {1, 5}.
    QTest::newRow("right ends a selection at its end")
        << TTextPos{3, 4} << QStringLiteral("Shift+Up Shift+Up Right") << TTextPos{3, 4} << TTextPos{3, 4};
    // "alpha" and the space after it make 6 characters, so the caret lands on the first letter of
    // "beta".
    QTest::newRow("ctrl right skips a word")
        << TTextPos{0, 0} << QStringLiteral("Ctrl+Right") << TTextPos{0, 6} << TTextPos{0, 6};
    QTest::newRow("shift down then shift up gives nothing")
        << TTextPos{0, 1} << QStringLiteral("Shift+Down Shift+Up") << TTextPos{0, 1} << TTextPos{0, 1};
}

void TestLineView::keys() {
    QFETCH(TTextPos, start);
    QFETCH(QString, keys);
    QFETCH(TTextPos, anchor);
    QFETCH(TTextPos, caret);
    Lines_->Set(
        {QStringLiteral("alpha beta"), QStringLiteral("gamma"), QString(), QStringLiteral("delta epsilon")});
    // Equal anchor and caret place the caret without selecting, whatever the Set before left
    // behind.
    View_->SetSelection(start, start);
    SendKeys(View_, keys);
    QCOMPARE(View_->Anchor(), anchor);
    QCOMPARE(View_->Caret(), caret);
    QCOMPARE(View_->HasSelection(), anchor != caret);
}

void TestLineView::pageKeys() {
    Lines_->Set(Lines(300, QStringLiteral("row %1")));
    SendKeys(View_, QStringLiteral("Ctrl+Home Shift+PgDown"));
    QCOMPARE(View_->Anchor(), (TTextPos{0, 0}));
    // Kept as the measure of one page, to compare with the two pages taken further down.
    const TTextPos down = View_->Caret();
    const auto [first, last] = View_->LinesInSight();
    QVERIFY(down.Line > 5);
    QVERIFY(first > 0 && first <= down.Line && down.Line <= last);
    SendKeys(View_, QStringLiteral("Shift+PgUp"));
    // Page up has to undo page down exactly, for the caret as well as for the top row.
    QCOMPARE(View_->Caret(), (TTextPos{0, 0}));
    QCOMPARE(View_->TopRow(), (TViewRow{0, 0}));
    SendKeys(View_, QStringLiteral("PgDown PgDown"));
    QVERIFY(!View_->HasSelection());
    QVERIFY(View_->Caret().Line > down.Line);
    for (int i = 0; i < 40; ++i)
        SendKeys(View_, QStringLiteral("PgDown"));
    // The 42 pages taken from the top run past the 300 lines, and further presses must rest at the
    // end of the text. "row 299" has 7 characters.
    QCOMPARE(View_->Caret(), (TTextPos{299, 7}));
}

void TestLineView::selectionComesIntoSight() {
    // As Find selects a match: below the view, above it, and one that wraps over rows.
    Lines_->Set(Lines(1000, QStringLiteral("%1 ") + QString(100, QLatin1Char('b'))));
    View_->resize(250, 300);
    View_->SetSelection({700, 2}, {700, 6});
    auto [first, last] = View_->LinesInSight();
    QVERIFY(first <= 700 && 700 <= last);
    // Both lines lie above what is shown, so the view has to scroll back, and just far enough: the
    // row with the selection's start becomes the top row.
    View_->SetSelection({10, 1}, {11, 2});
    std::tie(first, last) = View_->LinesInSight();
    QCOMPARE(first, 10);
    QVERIFY(last >= 11);
    QCOMPARE(View_->TopRow(), (TViewRow{10, 0}));
    // Close to the end of a line of 104 characters that takes several rows, so both ends of the
    // match are asked for their caret rectangles and not just the line for being in sight.
    View_->SetSelection({900, 90}, {900, 100});
    QVERIFY(View_->RowCount(900) > 1);
    QVERIFY(!View_->CaretRect({900, 90}).isEmpty());
    QVERIFY(!View_->CaretRect({900, 100}).isEmpty());
}

void TestLineView::mouse() {
    Lines_->Set(
        {QStringLiteral("alpha beta"), QStringLiteral("gamma"), QString(), QStringLiteral("delta epsilon")});
    QWidget* viewport = View_->viewport();
    // A widget has the keyboard focus only while its window is active. The focus is then cleared,
    // so that the check after the click shows the click itself gave it.
    View_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(View_));
    View_->clearFocus();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, Middle(View_->CaretRect({1, 2})));
    QCOMPARE(View_->Caret(), (TTextPos{1, 2}));
    QVERIFY(!View_->HasSelection());
    // A click gives the view the keyboard focus, and so its caret.
    QVERIFY(View_->hasFocus());
    // Extends from the anchor that the click before left at {1, 2}.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, Middle(View_->CaretRect({3, 5})));
    QCOMPARE(View_->Anchor(), (TTextPos{1, 2}));
    QCOMPARE(View_->Caret(), (TTextPos{3, 5}));
    // A drag selects from where it started.
    QTest::mousePress(viewport, Qt::LeftButton, {}, Middle(View_->CaretRect({0, 1})));
    QTest::mouseMove(viewport, Middle(View_->CaretRect({1, 3})));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, Middle(View_->CaretRect({1, 3})));
    QCOMPARE(View_->Anchor(), (TTextPos{0, 1}));
    QCOMPARE(View_->Caret(), (TTextPos{1, 3}));
    // A click past a line's end puts the caret at its end; below the last line, at the text's end.
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      QPoint(viewport->width() - 5, Middle(View_->CaretRect({1, 0})).y()));
    QCOMPARE(View_->Caret(), (TTextPos{1, 5}));
    // Four lines fill a small part of the 300 pixel height, so this point lies below the last one.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 5, viewport->height() - 2));
    QCOMPARE(View_->Caret(), (TTextPos{3, 13}));
    // A double click selects the word.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, Middle(View_->CaretRect({0, 8})));
    QCOMPARE(View_->SelectionStart(), (TTextPos{0, 6}));
    QCOMPARE(View_->SelectionEnd(), (TTextPos{0, 10}));
    // A third click selects the line.
    QTest::mousePress(viewport, Qt::LeftButton, {}, Middle(View_->CaretRect({0, 8})));
    QCOMPARE(View_->SelectionStart(), (TTextPos{0, 0}));
    QCOMPARE(View_->SelectionEnd(), (TTextPos{1, 0}));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, Middle(View_->CaretRect({0, 8})));
}

void TestLineView::dragScrolls() {
    Lines_->Set(Lines(500, QStringLiteral("row %1")));
    View_->verticalScrollBar()->setValue(0);
    QWidget* viewport = View_->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, Middle(View_->CaretRect({0, 1})));
    // Held below the view's bottom edge: the view scrolls and the selection follows.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, viewport->height() + 40),
                     viewport->mapToGlobal(QPointF(20, viewport->height() + 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // A single move is sent and the mouse then rests, so the scrolling that follows must go on by
    // itself. The event is built by hand to lie outside the viewport with the left button held.
    QCoreApplication::sendEvent(viewport, &move);
    QTRY_VERIFY(View_->TopRow().Line > 10);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 1));
    QCOMPARE(View_->Anchor(), (TTextPos{0, 1}));
    QVERIFY(View_->Caret().Line > 10);
    // Once the button is released the scrolling must stop, so the top row may not change during
    // the wait.
    const TViewRow stopped = View_->TopRow();
    QTest::qWait(200);
    QCOMPARE(View_->TopRow(), stopped);
}

void TestLineView::signalsToTheWindow() {
    Lines_->Set(Lines(100, QStringLiteral("gamma %1")));
    QSignalSpy copied(View_, &TLineView::CopyRequested);
    QSignalSpy menu(View_, &QWidget::customContextMenuRequested);
    QSignalSpy changed(View_, &TLineView::SelectionChanged);
    View_->verticalScrollBar()->setValue(0);
    SendKeys(View_, QStringLiteral("Ctrl+A"));
    QCOMPARE(changed.count(), 1);
    // Selecting the whole text moves the caret to its last place, yet the view must not scroll
    // after it.
    QCOMPARE(View_->TopRow(), (TViewRow{0, 0}));
    SendKeys(View_, QStringLiteral("Ctrl+C"));
    QCOMPARE(copied.count(), 1);
    // Ctrl+C is passed on as a request and leaves the selection signal's count alone.
    QCOMPARE(changed.count(), 1);
    // The window copies: the view's selection is what it was.
    QCOMPARE(View_->SelectionEnd(), (TTextPos{99, 8}));
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(10, 10),
                              View_->viewport()->mapToGlobal(QPoint(10, 10)));
    // Sent to the viewport, as a real menu click would be; the request must come out of the view
    // itself.
    QCoreApplication::sendEvent(View_->viewport(), &context);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(changed.count(), 1);
    // A right click leaves the selection as it is.
    QTest::mouseClick(View_->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(View_->SelectionEnd(), (TTextPos{99, 8}));
    View_->ClearSelection();
    QVERIFY(!View_->HasSelection());
    // Clearing moves the anchor to the caret and leaves the caret where it was, at the end of
    // "gamma 99", 8 characters.
    QCOMPARE(View_->Caret(), (TTextPos{99, 8}));
    QCOMPARE(changed.count(), 2);
    // A caret that moves with nothing selected changes no selection.
    SendKeys(View_, QStringLiteral("Left"));
    QCOMPARE(changed.count(), 2);
}

void TestLineView::selectionMade_data() {
    // What the user does: keys to send, or a mouse gesture; whether it offers a selection (the
    // primary selection of text views), and how many times.
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("offers");
    // With the keyboard each step that leaves something selected is an offer of its own, so two
    // steps give two.
    QTest::newRow("shift right twice") << QStringLiteral("Shift+Right Shift+Right") << 2;
    QTest::newRow("select all") << QStringLiteral("Ctrl+A") << 1;
    QTest::newRow("arrows alone") << QStringLiteral("Right Down") << 0;
    // The second step empties the selection again, and an empty one isn't offered.
    QTest::newRow("shift right, shift left: nothing left") << QStringLiteral("Shift+Right Shift+Left") << 1;
    QTest::newRow("drag, offered at the release") << QStringLiteral("drag") << 1;
    QTest::newRow("shift click") << QStringLiteral("shift-click") << 1;
    QTest::newRow("double click") << QStringLiteral("double-click") << 1;
    QTest::newRow("click") << QStringLiteral("click") << 0;
    // Other programs would lose their primary selection if a search took it over, so a selection
    // set by code makes no offer.
    QTest::newRow("the program's selection (Find)") << QStringLiteral("program") << 0;
}

void TestLineView::selectionMade() {
    QFETCH(QString, gesture);
    QFETCH(int, offers);
    Lines_->Set({QStringLiteral("alpha beta"), QStringLiteral("gamma")});
    // Set before the spy exists, so placing the caret can't add to its count.
    View_->SetSelection({0, 1}, {0, 1});
    QSignalSpy made(View_, &TLineView::SelectionMade);
    QWidget* viewport = View_->viewport();
    if (gesture == u"drag") {
        QTest::mousePress(viewport, Qt::LeftButton, {}, Middle(View_->CaretRect({0, 1})));
        for (int column = 2; column < 8; ++column)
            QTest::mouseMove(viewport, Middle(View_->CaretRect({0, column})));
        // Six moves have each changed the selection by now, and none may have offered it.
        QCOMPARE(made.count(), 0);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, Middle(View_->CaretRect({0, 8})));
    } else if (gesture == u"shift-click") {
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, Middle(View_->CaretRect({1, 2})));
    } else if (gesture == u"double-click") {
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, Middle(View_->CaretRect({0, 8})));
        // Ends the gesture. Whether the offer comes with the double click or with this release,
        // there must be one in total.
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, Middle(View_->CaretRect({0, 8})));
    } else if (gesture == u"click") {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, Middle(View_->CaretRect({1, 2})));
    } else if (gesture == u"program") {
        View_->SetSelection({0, 0}, {1, 3});
    } else {
        // A gesture that names no mouse action or program call is itself the list of keys.
        SendKeys(View_, gesture);
    }
    QCOMPARE(made.count(), offers);
}

void TestLineView::resetClamps() {
    Lines_->Set(Lines(100, QStringLiteral("line %1 of the report")));
    View_->verticalScrollBar()->setValue(30);
    View_->SetSelection({40, 3}, {90, 8});
    // Selecting brought the selection into sight and may have moved the top line, so the bar is
    // put back to 30 before the reset.
    View_->verticalScrollBar()->setValue(30);
    QCOMPARE(View_->TopRow().Line, 30);
    QSignalSpy changed(View_, &TLineView::SelectionChanged);
    // Fewer and shorter lines: the top line stays, the selection is cut to the text.
    Lines_->Set(Lines(80, QStringLiteral("l%1")));
    QCOMPARE(View_->TopRow().Line, 30);
    QCOMPARE(View_->Anchor(), (TTextPos{40, 3}));
    QCOMPARE(View_->Caret(), (TTextPos{79, 3}));
    QCOMPARE(changed.count(), 1);
    // Far fewer: the top line is the last page's.
    Lines_->Set(Lines(5, QStringLiteral("x%1")));
    QCOMPARE(View_->TopRow(), (TViewRow{0, 0}));
    // Anchor and caret lie past the last line "x4" and are both cut to its end, which leaves
    // nothing selected.
    QCOMPARE(View_->Anchor(), (TTextPos{4, 2}));
    QCOMPARE(View_->Caret(), (TTextPos{4, 2}));
    Lines_->Set({});
    QCOMPARE(View_->Caret(), (TTextPos{0, 0}));
    // The last line comes before the first, so a loop from first to last runs zero times on an
    // empty text.
    QCOMPARE(View_->LinesInSight(), (std::pair<qsizetype, qsizetype>{0, -1}));
    View_->grab();
    SendKeys(View_, QStringLiteral("Ctrl+End Shift+Up Ctrl+A"));
    QVERIFY(!View_->HasSelection());
}

void TestLineView::hint() {
    const QString hint = QStringLiteral("请拖拽文件或者文件夹到这里进行校验 ...");
    // The hint is the fifth line, number 4, after four empty ones, and the flag is what disables
    // the view and centres the text.
    Lines_->Set({QString(), QString(), QString(), QString(), hint}, true);
    QVERIFY(!View_->isEnabled());
    // Centred: as far from the left edge as its end is from the right.
    const int left = View_->CaretRect({4, 0}).left();
    // The distance from the end of the text to the right edge. Up to 4 pixels of difference allow
    // for rounding, and the lower limit of 20 rules out a text that simply starts at the left.
    const int right = View_->viewport()->width() - View_->CaretRect({4, hint.size()}).left();
    QVERIFY2(left > 20 && std::abs(left - right) <= 4,
             qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    Lines_->Set({QStringLiteral("MD5: 00")});
    QVERIFY(View_->isEnabled());
    QVERIFY(View_->CaretRect({0, 0}).left() < 10);
}

void TestLineView::marks() {
    Lines_->Set({QStringLiteral("plain line"), QStringLiteral("failed line"), QStringLiteral("plain again")});
    Lines_->Marked_ = {1};
    // The same texts again, for the sake of the signal: setting Marked_ tells the view nothing.
    Lines_->Set({QStringLiteral("plain line"), QStringLiteral("failed line"), QStringLiteral("plain again")});
    View_->clearFocus();
    const QImage image = View_->viewport()->grab().toImage();
    // Counts the pixels of the failure colour in a strip 38 pixels wide at the start of a line,
    // leaving out the caret's own column. Letters cover part of the ground, so a marked line is
    // asked for more than 50 and not for an exact number, while a plain line must have none.
    auto ground = [&](qsizetype line) {
        const QRect row = View_->CaretRect({line, 0});
        int count = 0;
        for (int x = row.left() + 2; x < row.left() + 40; ++x)
            for (int y = row.top(); y <= row.bottom(); ++y)
                count += image.pixel(x, y) == qRgb(0xff, 0xd7, 0xd7);
        return count;
    };
    QVERIFY(ground(1) > 50);
    QCOMPARE(ground(0), 0);
    QCOMPARE(ground(2), 0);
}

void TestLineView::caretAndFocus() {
    // The first line is empty, so no letter can colour the pixel looked at under the caret.
    Lines_->Set({QString(), QStringLiteral("x")});
    View_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(View_));
    View_->setFocus();
    QVERIFY(View_->hasFocus());
    const QRect caret = View_->CaretRect({0, 0});
    const QPalette& colours = View_->palette();
    QImage image = View_->viewport()->grab().toImage();
    // The caret on the empty line, the focus frame at the view's edge.
    QCOMPARE(image.pixelColor(caret.left(), caret.center().y()),
             colours.color(QPalette::Active, QPalette::Text));
    QCOMPARE(image.pixelColor(0, image.height() / 2), colours.color(QPalette::Active, QPalette::Highlight));
    // The window stays active, so the same two pixels must go back to the Active group's base
    // colour.
    View_->clearFocus();
    image = View_->viewport()->grab().toImage();
    QCOMPARE(image.pixelColor(caret.left(), caret.center().y()),
             colours.color(QPalette::Active, QPalette::Base));
    QCOMPARE(image.pixelColor(0, image.height() / 2), colours.color(QPalette::Active, QPalette::Base));
}

void TestLineView::hostileLines() {
    // 128 low surrogates, each without its high half, so none forms a valid character.
    QString lone;
    for (char16_t c = 0xdc80; c < 0xdd00; ++c)
        lone.append(QChar(c));
    // Tabs, unpaired surrogates, right-to-left text, a long run without a break, combining and
    // direction marks, and control characters. The line breaks inside the sixth text must not
    // split it: the model still has seven lines.
    const QStringList lines{QStringLiteral("a\tb\t\tc"),
                            QStringLiteral("名称: ") + lone,
                            QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 abc"),
                            QString(5000, QLatin1Char('z')),
                            QStringLiteral("\U0001F600\u0301\u200f\u202e end"),
                            QStringLiteral("a\nb\rc\u2028d\u2029e\u0000f\u001bg"),
                            QString(QChar(0xd800)) + QStringLiteral("x")};
    Lines_->Set(lines);
    View_->resize(300, 200);
    View_->grab();
    SendKeys(View_, QStringLiteral("Ctrl+Home"));
    // Through every place of the text, a row at a time and a character at a time.
    for (int i = 0; i < 2000; ++i)
        SendKeys(View_, QStringLiteral("Shift+Down"));
    // The last line is a lone high surrogate and "x", two code units, so {6, 2} is the end of the
    // text. The presses left over after reaching it must keep the caret there.
    QCOMPARE(View_->Caret(), (TTextPos{6, 2}));
    // A character at a time, to the end: the caret always moves on.
    SendKeys(View_, QStringLiteral("Ctrl+Home"));
    const TTextPos end{6, 2};
    // An upper limit for the loop below: one press for each code unit and one for each line end.
    // Fewer are needed where one press passes a whole surrogate pair, and a caret that missed the
    // end would still stop the loop.
    qsizetype presses = 0;
    for (const QString& line : lines)
        presses += line.size() + 1;
    for (TTextPos last = View_->Caret(); View_->Caret() != end && presses > 0; --presses) {
        SendKeys(View_, QStringLiteral("Right"));
        // Strictly greater, so a caret that stands still or jumps back on an odd character fails
        // at that very press.
        QVERIFY(View_->Caret() > last);
        last = View_->Caret();
    }
    QCOMPARE(View_->Caret(), end);
    View_->grab();
    // So narrow that few characters, if any, fit beside the margins; layout and painting must
    // still come to an end.
    View_->resize(30, 100);
    View_->grab();
    QVERIFY(View_->RowCount(3) > 1);
}

void TestLineView::accessible() {
    QAccessible::setActive(true);
    Lines_->Set(Lines(1000, QStringLiteral("line %1")));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(View_);
    QVERIFY(face);
    // The role is that of an editable text although the view can't be edited; the readOnly state
    // tells the two apart.
    QCOMPARE(face->role(), QAccessible::EditableText);
    QVERIFY(face->state().readOnly);
    QVERIFY(face->state().multiLine);
    QAccessibleTextInterface* text = face->textInterface();
    QVERIFY(text);
    // The lines in sight, whole.
    View_->verticalScrollBar()->setValue(100);
    const auto [first, last] = View_->LinesInSight();
    QCOMPARE(first, 100);
    QStringList shown;
    for (qsizetype line = first; line <= last; ++line)
        shown.append(QStringLiteral("line %1").arg(line));
    // Joined by line ends with none after the last line, which the character count has to match.
    const QString expected = shown.join(QLatin1Char('\n'));
    QCOMPARE(text->characterCount(), expected.size());
    QCOMPARE(text->text(0, text->characterCount()), expected);
    // The selection and the caret in offsets of that text.
    View_->SetSelection({101, 2}, {102, 4});
    QCOMPARE(text->selectionCount(), 1);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    // "line 100" and its line end before line 101.
    QCOMPARE(start, 9 + 2);
    QCOMPARE(end, 9 + 9 + 4);
    QCOMPARE(text->cursorPosition(), 9 + 9 + 4);
    QCOMPARE(text->text(start, end), QStringLiteral("ne 101\nline"));
    // Set through the interface.
    text->setSelection(0, 1, 3);
    QCOMPARE(View_->SelectionStart(), (TTextPos{100, 1}));
    QCOMPARE(View_->SelectionEnd(), (TTextPos{100, 3}));
    text->setCursorPosition(10);
    QCOMPARE(View_->Caret(), (TTextPos{101, 1}));
    QVERIFY(!View_->HasSelection());
    // Where a character is, and which character is at a point.
    const QRect rect = text->characterRect(10);
    QVERIFY(rect.isValid());
    // The left edge of the character at half its height must lead back to the same offset, so the
    // two calls have to use the same coordinates.
    QCOMPARE(text->offsetAtPoint(rect.topLeft() + QPoint(0, rect.height() / 2)), 10);
    // Scrolled: the text is the new lines in sight.
    View_->verticalScrollBar()->setValue(500);
    QVERIFY(text->text(0, 8) == QStringLiteral("line 500"));
    QCOMPARE(text->selectionCount(), 0);
    // The setting belongs to the whole application and not to this view, so it is turned off again
    // for the tests that follow.
    QAccessible::setActive(false);
}

QTEST_MAIN(TestLineView)
#include "tst_lineview.moc"
