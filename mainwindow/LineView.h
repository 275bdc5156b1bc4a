#pragma once
// The report's view: shows the lines of a TReportLines, laying out and painting only the lines in
// sight, so that a paint, a scroll, an append or a resize costs the same for ten lines as for ten
// million. Read-only: it selects, and leaves copying and the context menu to the window through
// its signals (the window copies a selection of any size from its store).

#include "mainwindow/ReportLines.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>
#include <unordered_map>
#include <utility>

class QTextLayout;

namespace tavrin {

// A row of the view: a line's `Row`th row as wrapped at the view's width.
struct TViewRow {
    qsizetype Line = 0;
    int Row = 0;
    friend auto operator<=>(const TViewRow&, const TViewRow&) = default;
};

class TLineView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TLineView(QWidget* parent = nullptr);
    ~TLineView() override;

    // The lines shown; the view follows their signals. Null shows nothing.
    void SetLines(TReportLines* lines);
    TReportLines* Lines() const { return Lines_; }

    // The selection runs from the anchor (where it started) to the caret (where it ends, and where
    // the keyboard moves it); empty when both are the same place.
    bool HasSelection() const { return Anchor_ != Caret_; }
    TTextPos SelectionStart() const { return std::min(Anchor_, Caret_); }
    TTextPos SelectionEnd() const { return std::max(Anchor_, Caret_); }
    TTextPos Anchor() const { return Anchor_; }
    TTextPos Caret() const { return Caret_; }
    // Selects from `anchor` to `caret` (each kept inside the text) and scrolls the caret into sight.
    void SetSelection(TTextPos anchor, TTextPos caret);
    // Selects the whole report; the view does not scroll.
    void SelectAll();
    // Leaves the caret where it is, with nothing selected.
    void ClearSelection();
    void ScrollToEnd();

    // What is in sight, as laid out at the view's present width and height.
    TViewRow TopRow() const;
    // The first and last line with a row in sight; {0, -1} when there is none.
    std::pair<qsizetype, qsizetype> LinesInSight() const;
    // How many rows `line` takes at the view's width, and where each starts in its text.
    int RowCount(qsizetype line) const;
    qsizetype RowStart(qsizetype line, int row) const;
    // The place nearest to `point` (viewport coordinates), and the caret's rectangle at `pos`
    // (empty when `pos` is not in sight).
    TTextPos PositionAt(QPoint point) const;
    QRect CaretRect(TTextPos pos) const;
    // Scrolls as little as needed to bring `pos` into sight.
    void ScrollToPosition(TTextPos pos);

    // The text in sight as screen readers read it: the lines in sight joined by line ends, and
    // places in the report as offsets in that text (-1 when not in it).
    QString TextInSight() const;
    qsizetype OffsetInSight(TTextPos pos) const;
    TTextPos PositionOfOffset(qsizetype offset) const;

    // The caret's rectangle (Qt::ImCursorRectangle): where a menu asked for by the keyboard opens.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    void SelectionChanged();
    // Ctrl+C (or the platform's copy key): the window copies the selection.
    void CopyRequested();
    // The user selected with the mouse (at the button's release) or the keys, or selected all:
    // what text views offer as the primary selection. Not for a selection made by the program.
    void SelectionMade();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    qsizetype LineCount() const;
    qsizetype LineLength(qsizetype line) const;
    const QTextLayout& Layout(qsizetype line) const;
    qreal LayoutWidth() const;
    // Drops the layouts kept when there are many; only where no layout is in use.
    void PruneLayouts() const;
    void DropLayouts();

    TTextPos Clamp(TTextPos pos) const;
    TTextPos EndOfText() const;
    int RowOf(TTextPos pos) const;
    // The top row that puts `bottom` at the view's bottom edge.
    TViewRow TopFor(TViewRow bottom) const;
    TViewRow LastRow() const;
    TViewRow NextRow(TViewRow row) const;
    TViewRow PrevRow(TViewRow row) const;
    // Calls `f(line, layout, y)` for each line in sight, y being where its first row would start.
    template <class F> void ForEachInSight(F&& f) const;

    void OnAppended(qsizetype first);
    void OnReset();
    // Lays out what changed since the last time (the end, the scroll range): once per batch of
    // appends, before the next paint or query.
    void EnsureLayout() const;
    void ScheduleLayout();
    void SetTop(TViewRow top);
    void ScrollRows(int rows);
    void SyncScrollBar();
    void OnScrollAction(int action);
    void OnScrollValue(int value);
    int RowsInSight() const;

    // Moves the caret; `keep` keeps the anchor (extends the selection).
    void MoveCaret(TTextPos pos, bool keep, bool keepGoal = false);
    TTextPos NextPosition(TTextPos pos, bool words) const;
    TTextPos PrevPosition(TTextPos pos, bool words) const;
    TTextPos RowUpDown(TTextPos pos, int rows);
    TTextPos RowEdge(TTextPos pos, bool end) const;
    TTextPos PageMove(TTextPos pos, bool down);
    void SelectWordAt(TTextPos pos);
    void Notify(TTextPos oldAnchor, TTextPos oldCaret);
    void NotifyText();

    QPointer<TReportLines> Lines_;
    TTextPos Anchor_;
    TTextPos Caret_;
    // Where Up and Down keep the caret horizontally; negative: where the caret is.
    qreal GoalX_ = -1;
    TViewRow Top_;
    // The top row when the view shows the report's end.
    mutable TViewRow End_;
    mutable bool Dirty_ = true;
    mutable bool ShowEnd_ = false;
    bool LayoutQueued_ = false;
    bool Syncing_ = false;
    bool Hint_ = false;
    bool Dragging_ = false;
    QPoint DragPoint_;
    QBasicTimer AutoScroll_;
    // Runs for a double click's time after a double click: a click within it is a triple click.
    QBasicTimer TripleClick_;
    int WheelRest_ = 0;
    // The text screen readers were last told of.
    QString AccessibleText_;
    mutable std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> Layouts_;
    mutable qreal LayoutWidth_ = -1;
};

} // namespace tavrin
