/*
 * Shows a list of lines as wrapped text that can be selected but not edited, laying lines out only
 * when they are needed and keeping the layouts until the width, the font or the lines change.
 * Scrolling works in rows, a line and a wrapped row within it: Top_ is the first row shown and
 * End_ the furthest row the view may start at. Whatever changes the lines or their shape sets
 * Dirty_, and the methods that scroll, paint or find a position call EnsureLayout first, which
 * works out End_, corrects Top_ and moves the scroll bar to match. Keys and the mouse become text
 * positions that mostly go through MoveCaret or SetSelection, which clamp them, scroll them into
 * sight and tell listeners and screen readers. Painting, hit testing and the screen reader's text
 * share one walk over the lines in sight, ForEachInSight.
 */
#include "mainwindow/LineView.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrin {

void InstallLineViewAccessible(); // LineViewAccessible.cpp

namespace {

// The room between the text and the view's edges, as a text edit leaves it.
constexpr qreal Margin = 4;
// Layouts kept for lines out of sight before they are dropped: a few pages' worth.
constexpr std::size_t LayoutsKept = 500;
// The narrowest width lines are wrapped at: a view squeezed to nothing must not cut a long line
// into a row per character.
constexpr qreal NarrowestWrap = 40;

// Failure lines of a check: dark red on light red, which reads on a dark palette as well.
const QColor FailureText(0x7a, 0x00, 0x00);
const QColor FailureGround(0xff, 0xd7, 0xd7);

// The height of a laid-out line: the lower edge of its last row. It needs at least one row, which
// even an empty text gets from Layout.
qreal Bottom(const QTextLayout& layout) {
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    return last.y() + last.height();
}

// A scroll bar that is painted again only when a change shows: a growing report changes its
// range with every batch while the slider, at its least size and at the end, stays where it is.
// Each paint of a bar costs more than it seems on a busy machine: Qt's raster engine hands a large
// antialiased fill to its thread pool and waits for it, and so for a core.
class TQuietScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    // Only the repaint is dropped here: the bar's value and its signals are handled outside this
    // hook. Before the first paint there is no look to compare with, so the change goes through.
    void sliderChange(SliderChange change) override {
        if (change != SliderOrientationChange && Painted_ && Look() == PaintedLook_)
            return;
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        // Kept at paint time, not at each change, so that small moves add up: several steps of
        // less than a pixel are skipped until the slider differs from what is on the screen.
        PaintedLook_ = Look();
        Painted_ = true;
    }

private:
    // What the bar's pixels depend on besides its size, states and palette, which repaint it anyway.
    struct TLook {
        QRect Slider;
        // At either end a style may draw an arrow button as disabled, so the pixels can differ
        // while the slider's rectangle does not.
        bool AtMinimum = false, AtMaximum = false;
        friend bool operator==(const TLook&, const TLook&) = default;
    };
    TLook Look() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }

    bool Painted_ = false;
    TLook PaintedLook_;
};

} // namespace

TLineView::TLineView(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallLineViewAccessible();
    // The scroll area deletes the bar it replaces, so this comes before the connects below, which
    // would otherwise be lost with the old bar.
    setVerticalScrollBar(new TQuietScrollBar(Qt::Vertical, this));
    // Lines wrap at the view's width, so there is nothing to reach sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so that the width lines wrap at never depends on how many there are.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Nothing is typed here, so no input method is wanted; inputMethodQuery still tells where the
    // caret is.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent fills the background itself.
    viewport()->setAutoFillBackground(false);
    // A step or page action is announced before the bar takes its new value, which lets
    // OnScrollAction put a move by rows in its place. Drags and other changes of value come
    // through OnScrollValue.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &TLineView::OnScrollAction);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TLineView::OnScrollValue);
}

TLineView::~TLineView() = default;

// Shows another list, or none when null. The old list is disconnected, not deleted. Top_ goes back
// to the first row, and OnReset brings the anchor and the caret within the new list.
void TLineView::SetLines(TReportLines* lines) {
    if (Lines_)
        disconnect(Lines_, nullptr, this, nullptr);
    Lines_ = lines;
    if (lines) {
        connect(lines, &TReportLines::LinesAppended, this, &TLineView::OnAppended);
        connect(lines, &TReportLines::LinesReset, this, &TLineView::OnReset);
    }
    Top_ = {};
    OnReset();
}

// Also the guard for a view without a list: Layout reads Lines_ unchecked, so callers must rule
// out a count of 0 first.
qsizetype TLineView::LineCount() const {
    return Lines_ ? Lines_->LineCount() : 0;
}

// The viewport's width less both margins: 300 gives 292, while 30 would give 22 and is raised to
// 40.
qreal TLineView::LayoutWidth() const {
    return std::max(NarrowestWrap, viewport()->width() - 2 * Margin);
}

// The line's layout, made at first use; the line must exist. The reference stays good while other
// lines are laid out, since each layout has its own heap object, but not once Layouts_ is cleared
// by a new width, PruneLayouts or a reset.
const QTextLayout& TLineView::Layout(qsizetype line) const {
    const qreal width = LayoutWidth();
    // The kept layouts share one width. The first call after a change drops them, so that rows
    // wrapped at different widths are not mixed.
    if (width != LayoutWidth_) {
        Layouts_.clear();
        LayoutWidth_ = width;
    }
    std::unique_ptr<QTextLayout>& slot = Layouts_[line];
    if (slot)
        return *slot;
    // The viewport is given as the paint device so that the text is measured at the resolution it
    // is drawn at.
    slot = std::make_unique<QTextLayout>(Lines_->LineText(line), font(), viewport());
    QTextLayout& layout = *slot;
    QTextOption option;
    // Wrapped at spaces where a row has one, anywhere else (a digest, a long path).
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Hint_ ? Qt::AlignHCenter : Qt::AlignLeft);
    // The report reads left to right; a right-to-left name keeps its own order inside its line.
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    // The bold font is set before the rows are made, because wider letters wrap at other places.
    if (Lines_->LineMark(line) == TLineMark::Failure) {
        QFont bold = font();
        bold.setBold(true);
        layout.setFont(bold);
    }
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    // Rows are stacked from 0: three rows 15 high lie at 0, 15 and 30, and Bottom gives 45.
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout.endLayout();
    return layout;
}

// Empties the whole cache once it is too large; the lines in sight are laid out again when next
// asked for. This ends every reference Layout gave out, so call it before taking one, not while
// holding one.
void TLineView::PruneLayouts() const {
    if (Layouts_.size() > LayoutsKept)
        Layouts_.clear();
}

// Only marks the view: End_ and Top_ are worked out again by the next EnsureLayout.
void TLineView::DropLayouts() {
    Layouts_.clear();
    Dirty_ = true;
}

// Counted in UTF-16 units, as columns are. Asking lays the line out and keeps the layout.
qsizetype TLineView::LineLength(qsizetype line) const {
    return Layout(line).text().size();
}

// The nearest position that exists, the line first and then the column within that line. With
// three lines, the last 10 long, {5, 12} becomes {2, 10}; the column after the last character is
// valid, as the caret can stand there. Without lines the result is the default position.
TTextPos TLineView::Clamp(TTextPos pos) const {
    const qsizetype count = LineCount();
    if (count == 0)
        return {};
    pos.Line = std::clamp<qsizetype>(pos.Line, 0, count - 1);
    const QString& text = Layout(pos.Line).text();
    pos.Column = std::clamp<qsizetype>(pos.Column, 0, text.size());
    // Never between the halves of a surrogate pair.
    if (pos.Column > 0 && pos.Column < text.size() && text[pos.Column].isLowSurrogate() &&
        text[pos.Column - 1].isHighSurrogate())
        --pos.Column;
    return pos;
}

TTextPos TLineView::EndOfText() const {
    const qsizetype count = LineCount();
    return count ? TTextPos{count - 1, LineLength(count - 1)} : TTextPos{};
}

// A column where a row wraps belongs to the row that starts there, not to the one that ends there.
// RowEdge and RowUpDown allow for this.
int TLineView::RowOf(TTextPos pos) const {
    const QTextLayout& layout = Layout(pos.Line);
    const QTextLine row = layout.lineForTextPosition(static_cast<int>(pos.Column));
    return row.isValid() ? row.lineNumber() : layout.lineCount() - 1;
}

int TLineView::RowCount(qsizetype line) const {
    if (line < 0 || line >= LineCount())
        return 0;
    return Layout(line).lineCount();
}

// The row's first column, or -1 when there is no such row. RowCount gives 0 for a line out of
// range, so one test covers both.
qsizetype TLineView::RowStart(qsizetype line, int row) const {
    if (row < 0 || row >= RowCount(line))
        return -1;
    return Layout(line).lineAt(row).textStart();
}

TViewRow TLineView::LastRow() const {
    const qsizetype count = LineCount();
    return count ? TViewRow{count - 1, RowCount(count - 1) - 1} : TViewRow{};
}

// The next wrapped row, going on to the next line after the last one: in a line of three rows, {4,
// 1} leads to {4, 2} and then to {5, 0}. The last row of the text returns itself, which callers
// take as the sign to stop; PrevRow does the same at the first.
TViewRow TLineView::NextRow(TViewRow row) const {
    if (row.Row + 1 < RowCount(row.Line))
        return {row.Line, row.Row + 1};
    if (row.Line + 1 < LineCount())
        return {row.Line + 1, 0};
    return row;
}

TViewRow TLineView::PrevRow(TViewRow row) const {
    if (row.Row > 0)
        return {row.Line, row.Row - 1};
    if (row.Line > 0)
        return {row.Line - 1, RowCount(row.Line - 1) - 1};
    return row;
}

// The row to start at so that `bottom` is the last row wholly in sight, found by walking up and
// taking each row's height from the room. With a height of 100 and rows of 30 the room goes 70,
// 40, 10, -20, so the third row up is the top. A row taller than the view is its own top, and if
// the text runs out first its first row is. Only about a view's worth of rows is laid out, however
// long the report.
TViewRow TLineView::TopFor(TViewRow bottom) const {
    if (LineCount() == 0)
        return {};
    qreal room = viewport()->height();
    TViewRow top = bottom;
    for (;;) {
        room -= Layout(top.Line).lineAt(top.Row).height();
        if (room < 0)
            return top == bottom ? top : NextRow(top);
        const TViewRow up = PrevRow(top);
        if (up == top)
            return top;
        top = up;
    }
}

// Calls f for each line from Top_ down until a line would start below the view or f returns false.
// The y passed is that of the line's first row, negative when the view starts inside a wrapped
// line: with Top_ at {7, 2} and rows 15 high it is -30, which puts row 2 at 0. Top_ must be a row
// that exists, and f must not clear the layouts, as one is still in use after it returns.
template <class F> void TLineView::ForEachInSight(F&& f) const {
    const qsizetype count = LineCount();
    const qreal height = viewport()->height();
    qreal y = 0;
    for (qsizetype line = Top_.Line; line < count && y < height; ++line) {
        const QTextLayout& layout = Layout(line);
        const qreal top = line == Top_.Line ? y - layout.lineAt(Top_.Row).y() : y;
        if (!f(line, layout, top))
            return;
        y = top + Bottom(layout);
    }
}

TViewRow TLineView::TopRow() const {
    EnsureLayout();
    return Top_;
}

std::pair<qsizetype, qsizetype> TLineView::LinesInSight() const {
    EnsureLayout();
    // Without lines this pair stays as it is, so a loop from first to last does nothing.
    std::pair<qsizetype, qsizetype> lines{0, -1};
    ForEachInSight([&](qsizetype line, const QTextLayout&, qreal) {
        if (lines.second < 0)
            lines.first = line;
        lines.second = line;
        return true;
    });
    return lines;
}

// Counts the rows wholly in sight, and at least 1, so that a page step still moves a view too low
// for a single row.
int TLineView::RowsInSight() const {
    int rows = 0;
    const qreal height = viewport()->height();
    ForEachInSight([&](qsizetype, const QTextLayout& layout, qreal y) {
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine row = layout.lineAt(i);
            if (y + row.y() >= 0 && y + row.y() + row.height() <= height)
                ++rows;
        }
        return true;
    });
    return std::max(rows, 1);
}

// --- Following the lines -------------------------------------------------------------------

void TLineView::OnAppended(qsizetype first) {
    // Lines from `first` on are new; a layout kept for one of them was of an empty place.
    for (auto it = Layouts_.begin(); it != Layouts_.end();)
        it = it->first >= first ? Layouts_.erase(it) : std::next(it);
    // Each append takes the view to the end, wherever it was scrolled to. The work itself waits
    // for the queued layout or for the first caller of EnsureLayout, whichever comes sooner.
    Dirty_ = true;
    ShowEnd_ = true;
    ScheduleLayout();
}

// The list changed as a whole: the layouts go, and the top, the anchor and the caret are brought
// within what is there now. The old anchor and caret are kept so that Notify can tell whether the
// selection changed. Unlike an append, this lays out at once.
void TLineView::OnReset() {
    const TTextPos oldAnchor = Anchor_;
    const TTextPos oldCaret = Caret_;
    Layouts_.clear();
    const bool hint = Lines_ && Lines_->IsHint();
    // The hint is shown by a disabled view; the window enables it for the report.
    if (hint != Hint_) {
        // Set before the first layout below is made, since it decides whether rows are centred.
        Hint_ = hint;
        setEnabled(!hint);
    }
    const qsizetype count = LineCount();
    // The top line stays where it can; its rows may be others now.
    Top_.Line = std::clamp<qsizetype>(Top_.Line, 0, std::max<qsizetype>(count - 1, 0));
    Top_.Row = count ? std::clamp(Top_.Row, 0, RowCount(Top_.Line) - 1) : 0;
    Anchor_ = Clamp(Anchor_);
    Caret_ = Clamp(Caret_);
    GoalX_ = -1;
    Dirty_ = true;
    EnsureLayout();
    Notify(oldAnchor, oldCaret);
    NotifyText();
}

// The repaint asked for here may come before the timer. Both call EnsureLayout, and the later one
// finds Dirty_ already cleared.
void TLineView::ScheduleLayout() {
    viewport()->update();
    if (LayoutQueued_)
        return;
    LayoutQueued_ = true;
    // Many appends in one pass of the event loop make one layout.
    QTimer::singleShot(0, this, [this] {
        LayoutQueued_ = false;
        EnsureLayout();
        NotifyText();
    });
}

// Does nothing unless Dirty_ is set. Top_ moves to End_ when ShowEnd_ asks for it or when it lies
// past End_, as after lines went away. It is const because queries such as TopRow and PositionAt
// call it, hence the cast for the changes to Top_ and the bar.
void TLineView::EnsureLayout() const {
    if (!Dirty_)
        return;
    // Cleared before the work, so that a call to EnsureLayout reached from the steps below returns
    // at once instead of starting over.
    Dirty_ = false;
    PruneLayouts();
    auto* self = const_cast<TLineView*>(this);
    End_ = TopFor(LastRow());
    if (ShowEnd_ || Top_ > End_)
        self->Top_ = End_;
    ShowEnd_ = false;
    self->SyncScrollBar();
}

void TLineView::SyncScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    // Makes OnScrollValue ignore the changes made here. The bar knows lines only, so a view at {7,
    // 2} would otherwise come back from it as {7, 0}.
    Syncing_ = true;
    // The bar counts lines, not rows: how many rows the lines out of sight take is not known
    // without laying them all out.
    bar->setRange(0, static_cast<int>(std::min<qsizetype>(End_.Line, INT_MAX)));
    bar->setPageStep(std::max(1, RowsInSight()));
    bar->setSingleStep(1);
    bar->setValue(static_cast<int>(std::min<qsizetype>(Top_.Line, INT_MAX)));
    Syncing_ = false;
}

// Scrolling by rows, by the bar or to a position ends here. The row is held to End_, so the view
// does not go past the last row, and an unchanged top costs no repaint and no event.
void TLineView::SetTop(TViewRow top) {
    EnsureLayout();
    top = std::min(top, End_);
    if (top == Top_)
        return;
    Top_ = top;
    SyncScrollBar();
    viewport()->update();
    NotifyText();
}

// Positive goes down, negative up. Going down stops at End_; going up, PrevRow keeps returning the
// first row once it is reached, so any count will do.
void TLineView::ScrollRows(int rows) {
    EnsureLayout();
    TViewRow top = Top_;
    for (; rows > 0 && top < End_; --rows)
        top = NextRow(top);
    for (; rows < 0; ++rows)
        top = PrevRow(top);
    SetTop(top);
}

void TLineView::OnScrollAction(int action) {
    int rows = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        rows = 1;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        rows = -1;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        // One row fewer than fit, so that a row already read stays in sight: with 20 rows the view
        // moves by 19.
        rows = std::max(1, RowsInSight() - 1);
        break;
    case QAbstractSlider::SliderPageStepSub:
        rows = -std::max(1, RowsInSight() - 1);
        break;
    // Dragging and jumps to either end are left to the bar and arrive through OnScrollValue.
    default:
        return;
    }
    ScrollRows(rows);
    // The bar's own step would move it by lines: it shows where the rows took the view.
    Syncing_ = true;
    verticalScrollBar()->setSliderPosition(static_cast<int>(std::min<qsizetype>(Top_.Line, INT_MAX)));
    Syncing_ = false;
}

void TLineView::OnScrollValue(int value) {
    if (Syncing_)
        return;
    EnsureLayout();
    // A value names a line, shown from its first row. The maximum stands for End_ itself, which
    // may be inside that line: with End_ at {40, 3}, going to {40, 0} would leave the last rows
    // out of reach of the slider.
    SetTop(value >= verticalScrollBar()->maximum() ? End_ : TViewRow{value, 0});
}

void TLineView::ScrollToEnd() {
    // Marked even if nothing changed, because ShowEnd_ is looked at only when EnsureLayout has
    // work to do.
    Dirty_ = true;
    ShowEnd_ = true;
    EnsureLayout();
    viewport()->update();
    NotifyText();
}

// Moves the view no more than needed: a row above becomes the top row, a row below becomes the
// bottom one, and a row in sight changes nothing.
void TLineView::ScrollToPosition(TTextPos pos) {
    EnsureLayout();
    if (LineCount() == 0)
        return;
    pos = Clamp(pos);
    const TViewRow row{pos.Line, RowOf(pos)};
    if (row < Top_) {
        SetTop(row);
        return;
    }
    // In sight when its row ends above the bottom edge.
    bool inSight = false;
    const qreal height = viewport()->height();
    ForEachInSight([&](qsizetype line, const QTextLayout& layout, qreal y) {
        if (line != row.Line)
            return true;
        const QTextLine shown = layout.lineAt(row.Row);
        // The second test holds for a row that already starts at the top edge: one taller than the
        // view cannot be shown better by scrolling.
        inSight = y + shown.y() + shown.height() <= height || y + shown.y() <= 0;
        return false;
    });
    if (!inSight)
        SetTop(TopFor(row));
}

// --- Painting ------------------------------------------------------------------------------

void TLineView::paintEvent(QPaintEvent* event) {
    EnsureLayout();
    // Scrolling adds layouts without setting Dirty_, so the cache is cut down here too, before the
    // walk below takes references into it.
    PruneLayouts();
    QPainter painter(viewport());
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    const QPalette& colours = palette();
    painter.fillRect(event->rect(), colours.brush(group, QPalette::Base));
    const TTextPos start = SelectionStart();
    const TTextPos end = SelectionEnd();
    const bool caret = hasFocus() && isEnabled();
    const QRectF clip = event->rect();
    ForEachInSight([&](qsizetype line, const QTextLayout& layout, qreal y) {
        const QPointF at(Margin, y);
        const bool failure = !Hint_ && Lines_->LineMark(line) == TLineMark::Failure;
        if (failure) {
            // Row by row, so that the ground is only as wide as each row's text. It is filled
            // before the text is drawn, so a selection shows on top of it.
            for (int i = 0; i < layout.lineCount(); ++i)
                painter.fillRect(layout.lineAt(i).naturalTextRect().translated(at), FailureGround);
        }
        QList<QTextLayout::FormatRange> selections;
        if (start != end && start.Line <= line && line <= end.Line) {
            const qsizetype from = line == start.Line ? start.Column : 0;
            const qsizetype to = line == end.Line ? end.Column : layout.text().size();
            QTextCharFormat selected;
            selected.setBackground(colours.brush(group, QPalette::Highlight));
            selected.setForeground(colours.brush(group, QPalette::HighlightedText));
            // An empty line has no range to mark, but when the selection goes on past it, its line
            // end is still painted below.
            if (to > from)
                selections.append({static_cast<int>(from), static_cast<int>(to - from), selected});
            if (line < end.Line) {
                // The line's end is selected too: a space's width past its last row's end.
                const QTextLine last = layout.lineAt(layout.lineCount() - 1);
                const qreal space = QFontMetricsF(layout.font()).horizontalAdvance(QLatin1Char(' '));
                const qreal x = last.naturalTextRect().right();
                painter.fillRect(QRectF(at.x() + x, at.y() + last.y(), space, last.height()),
                                 colours.brush(group, QPalette::Highlight));
            }
        }
        painter.setPen(failure ? FailureText : colours.color(group, QPalette::Text));
        layout.draw(&painter, at, selections, clip);
        if (caret && line == Caret_.Line) {
            painter.setPen(colours.color(group, QPalette::Text));
            layout.drawCursor(&painter, at, static_cast<int>(Caret_.Column), 1);
        }
        return true;
    });
    if (hasFocus()) {
        // The focus frame, inside the view's border.
        painter.setPen(QPen(colours.color(group, QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
}

void TLineView::resizeEvent(QResizeEvent* event) {
    EnsureLayout();
    // Asked before End_ is worked out for the new size: a view standing at its end stays there,
    // and one scrolled elsewhere keeps its top line.
    const bool atEnd = LineCount() > 0 && Top_ >= End_;
    QAbstractScrollArea::resizeEvent(event);
    // Rows change with the width: the top line stays, shown from its first row.
    Layouts_.clear();
    // Row 5 of a line that now takes three rows becomes row 2. The test also keeps an empty report
    // out, where the row count is 0.
    if (Top_.Row > 0)
        Top_.Row = std::min(Top_.Row, RowCount(Top_.Line) - 1);
    Dirty_ = true;
    ShowEnd_ = atEnd;
    EnsureLayout();
    NotifyText();
}

// A new font or style can change the rows' heights and wraps while the width stays the same.
// Layout notices only a new width, so the layouts are dropped here.
void TLineView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        Layouts_.clear();
        Dirty_ = true;
        EnsureLayout();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}

// Repainted because the caret and the focus frame are drawn only while the view has the focus.
void TLineView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TLineView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool TLineView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The view's own keys are not the window's shortcuts while it has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            // Accepting the override makes Qt deliver the key as an ordinary press, so it reaches
            // keyPressEvent even when the window has a shortcut on the same keys.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// --- Selection -----------------------------------------------------------------------------

void TLineView::Notify(TTextPos oldAnchor, TTextPos oldCaret) {
    // An empty selection is none, wherever the caret is.
    const bool hadSelection = oldAnchor != oldCaret;
    // Compares the ends in order, so anchor and caret trading places is no change. Nor is a caret
    // moving from {1, 4} to {1, 5} with nothing selected, though that does repaint.
    const bool selectionChanged = hadSelection != HasSelection() ||
                                  (HasSelection() && (std::min(oldAnchor, oldCaret) != SelectionStart() ||
                                                      std::max(oldAnchor, oldCaret) != SelectionEnd()));
    if (oldCaret != Caret_ || selectionChanged)
        viewport()->update();
    // Only while a screen reader listens: the events' offsets cost a look at the lines in sight.
    if (QAccessible::isActive()) {
        if (oldCaret != Caret_) {
            // Offsets count within the text in sight. A caret outside it has the offset -1, which
            // is sent as 0.
            QAccessibleTextCursorEvent moved(this,
                                             static_cast<int>(std::max<qsizetype>(OffsetInSight(Caret_), 0)));
            QAccessible::updateAccessibility(&moved);
        }
        if (selectionChanged) {
            const qsizetype from = OffsetInSight(SelectionStart());
            const qsizetype to = OffsetInSight(SelectionEnd());
            QAccessibleTextSelectionEvent selected(this, static_cast<int>(std::max<qsizetype>(from, 0)),
                                                   static_cast<int>(std::max<qsizetype>(to, 0)));
            QAccessible::updateAccessibility(&selected);
        }
    }
    if (selectionChanged)
        Q_EMIT SelectionChanged();
}

// Tells screen readers that the text in sight is another one. AccessibleText_ is what they were
// last told, so scrolling or appending that leaves the same text raises no event.
void TLineView::NotifyText() {
    if (!QAccessible::isActive())
        return;
    QString text = TextInSight();
    if (text == AccessibleText_)
        return;
    QAccessibleTextUpdateEvent changed(this, 0, AccessibleText_, text);
    // Moved only after the event has taken its own copy.
    AccessibleText_ = std::move(text);
    QAccessible::updateAccessibility(&changed);
}

// Both ends may lie anywhere; they are clamped. It emits SelectionChanged through Notify but not
// SelectionMade, which is left to the keys, the mouse release and SelectAll.
void TLineView::SetSelection(TTextPos anchor, TTextPos caret) {
    EnsureLayout();
    const TTextPos oldAnchor = Anchor_;
    const TTextPos oldCaret = Caret_;
    Anchor_ = Clamp(anchor);
    Caret_ = Clamp(caret);
    GoalX_ = -1;
    // The whole selection in sight when it fits, its caret in sight always.
    ScrollToPosition(Anchor_);
    ScrollToPosition(Caret_);
    Notify(oldAnchor, oldCaret);
}

void TLineView::SelectAll() {
    // The view stays where it is, as a text edit's does.
    EnsureLayout();
    const TTextPos oldAnchor = Anchor_;
    const TTextPos oldCaret = Caret_;
    Anchor_ = {};
    Caret_ = EndOfText();
    GoalX_ = -1;
    Notify(oldAnchor, oldCaret);
    if (HasSelection())
        Q_EMIT SelectionMade();
}

// The caret stays and the anchor joins it.
void TLineView::ClearSelection() {
    const TTextPos oldAnchor = Anchor_;
    Anchor_ = Caret_;
    Notify(oldAnchor, Caret_);
}

// With `keep` the anchor stays, so the selection grows or shrinks to the new caret; without it the
// two meet and nothing is selected. `keepGoal` is for moves by rows, which need GoalX_ again at
// the next key.
void TLineView::MoveCaret(TTextPos pos, bool keep, bool keepGoal) {
    const TTextPos oldAnchor = Anchor_;
    const TTextPos oldCaret = Caret_;
    Caret_ = Clamp(pos);
    if (!keep)
        Anchor_ = Caret_;
    if (!keepGoal)
        GoalX_ = -1;
    ScrollToPosition(Caret_);
    Notify(oldAnchor, oldCaret);
}

TTextPos TLineView::NextPosition(TTextPos pos, bool words) const {
    const QTextLayout& layout = Layout(pos.Line);
    if (pos.Column < layout.text().size())
        return {pos.Line,
                layout.nextCursorPosition(static_cast<int>(pos.Column),
                                          words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters)};
    return pos.Line + 1 < LineCount() ? TTextPos{pos.Line + 1, 0} : pos;
}

TTextPos TLineView::PrevPosition(TTextPos pos, bool words) const {
    if (pos.Column > 0)
        return {pos.Line, Layout(pos.Line).previousCursorPosition(static_cast<int>(pos.Column),
                                                                  words ? QTextLayout::SkipWords
                                                                        : QTextLayout::SkipCharacters)};
    return pos.Line > 0 ? TTextPos{pos.Line - 1, LineLength(pos.Line - 1)} : pos;
}

// Moves by wrapped rows, not by lines. Running out of rows leads to the start or the end of the
// text.
TTextPos TLineView::RowUpDown(TTextPos pos, int rows) {
    const QTextLayout& here = Layout(pos.Line);
    const int rowNumber = RowOf(pos);
    // The x aimed at is taken at the first vertical move and kept through the next ones; a
    // negative value means none. So a caret at x 200 that passes a row only 50 wide comes back to
    // 200 on the next long row.
    if (GoalX_ < 0)
        GoalX_ = here.lineAt(rowNumber).cursorToX(static_cast<int>(pos.Column));
    TViewRow row{pos.Line, rowNumber};
    for (; rows > 0; --rows) {
        const TViewRow next = NextRow(row);
        if (next == row)
            return EndOfText();
        row = next;
    }
    for (; rows < 0; ++rows) {
        const TViewRow prev = PrevRow(row);
        if (prev == row)
            return {};
        row = prev;
    }
    const QTextLine target = Layout(row.Line).lineAt(row.Row);
    qsizetype column = target.xToCursor(GoalX_);
    // The end of a wrapped row is the start of the next: the caret stays on the row asked for.
    if (row.Row + 1 < RowCount(row.Line) && column >= target.textStart() + target.textLength())
        column = std::max<qsizetype>(target.textStart(), target.textStart() + target.textLength() - 1);
    return {row.Line, column};
}

// The first column of the caret's row, or the last one that still shows on it. When "alpha beta"
// wraps after "alpha ", the first row is 6 long, but column 6 belongs to the next row, so the end
// is 5, before the space.
TTextPos TLineView::RowEdge(TTextPos pos, bool end) const {
    const QTextLayout& layout = Layout(pos.Line);
    const QTextLine row = layout.lineAt(RowOf(pos));
    if (!end)
        return {pos.Line, row.textStart()};
    qsizetype column = row.textStart() + row.textLength();
    if (row.lineNumber() + 1 < layout.lineCount() && column > row.textStart() &&
        layout.text()[column - 1].isSpace())
        --column;
    return {pos.Line, column};
}

// The view scrolls first and the caret then moves by the same number of rows, which keeps it at
// about the same height in the view.
TTextPos TLineView::PageMove(TTextPos pos, bool down) {
    const int rows = std::max(1, RowsInSight() - 1);
    const TViewRow before = Top_;
    ScrollRows(down ? rows : -rows);
    if (Top_ == before) // the view could not move: the caret goes the whole way
        return down ? EndOfText() : TTextPos{};
    return RowUpDown(pos, down ? rows : -rows);
}

void TLineView::SelectWordAt(TTextPos pos) {
    const QString& text = Layout(pos.Line).text();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(pos.Column);
    qsizetype from = pos.Column;
    // At the start of a word the position itself is the left end; stepping back from there would
    // take in what stands before it.
    if (!(finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)))
        from = finder.toPreviousBoundary();
    finder.setPosition(pos.Column);
    qsizetype to = finder.toNextBoundary();
    // The finder returns -1 when there is no boundary on that side, as in an empty line; the
    // line's own start or end is used then.
    if (from < 0)
        from = 0;
    if (to < 0)
        to = text.size();
    SetSelection({pos.Line, from}, {pos.Line, to});
}

void TLineView::keyPressEvent(QKeyEvent* event) {
    EnsureLayout();
    PruneLayouts();
    if (LineCount() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::Copy) {
        Q_EMIT CopyRequested();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    struct TMove {
        QKeySequence::StandardKey Move;
        QKeySequence::StandardKey Select;
        int Id;
    };
    enum { Next, Prev, NextWord, PrevWord, Down, Up, RowStart, RowEnd, PageDown, PageUp, Start, End };
    // Each row pairs a move with its selecting twin. Standard keys are used so that the bindings
    // are those of the platform.
    static constexpr TMove Moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Next},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Prev},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, PrevWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Down},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Up},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, RowStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, RowEnd},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Start},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, End},
    };
    for (const TMove& move : Moves) {
        const bool select = event == move.Select;
        if (!select && event != move.Move)
            continue;
        TTextPos to = Caret_;
        bool keepGoal = false;
        switch (move.Id) {
        case Next:
            // A plain arrow with text selected goes to that side's edge of the selection, not one
            // step from the caret: with {1, 2} to {1, 6} selected, the key for the next character
            // leads to {1, 6}.
            to = !select && HasSelection() ? SelectionEnd() : NextPosition(Caret_, false);
            break;
        case Prev:
            to = !select && HasSelection() ? SelectionStart() : PrevPosition(Caret_, false);
            break;
        case NextWord:
            to = NextPosition(Caret_, true);
            break;
        case PrevWord:
            to = PrevPosition(Caret_, true);
            break;
        case Down:
            to = RowUpDown(Caret_, 1);
            keepGoal = true;
            break;
        case Up:
            to = RowUpDown(Caret_, -1);
            keepGoal = true;
            break;
        case RowStart:
            to = RowEdge(Caret_, false);
            break;
        case RowEnd:
            to = RowEdge(Caret_, true);
            break;
        case PageDown:
            to = PageMove(Caret_, true);
            keepGoal = true;
            break;
        case PageUp:
            to = PageMove(Caret_, false);
            keepGoal = true;
            break;
        case Start:
            to = {};
            break;
        case End:
            to = EndOfText();
            break;
        default:
            break;
        }
        MoveCaret(to, select, keepGoal);
        if (select && HasSelection())
            Q_EMIT SelectionMade();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// --- Mouse ---------------------------------------------------------------------------------

TTextPos TLineView::PositionAt(QPoint point) const {
    EnsureLayout();
    if (LineCount() == 0)
        return {};
    const qreal height = viewport()->height();
    // A point above or below the view counts as on its nearest edge, so a drag outside still gives
    // a position.
    const qreal y = std::clamp<qreal>(point.y(), 0, std::max<qreal>(height - 1, 0));
    // A line of -1 means that no row held the point. The last row passed is the answer then, as
    // for a click below a short text.
    TTextPos found{-1, 0};
    TTextPos last;
    ForEachInSight([&](qsizetype line, const QTextLayout& layout, qreal top) {
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine row = layout.lineAt(i);
            // Rows of the top line that are scrolled out above the view.
            if (top + row.y() + row.height() <= 0)
                continue;
            last = {line, row.xToCursor(point.x() - Margin)};
            if (y < top + row.y() + row.height()) {
                found = last;
                return false;
            }
        }
        return true;
    });
    return found.Line >= 0 ? found : last;
}

// The caret's place in the viewport's coordinates, or an empty rectangle when there are no lines
// or its line is out of sight.
QRect TLineView::CaretRect(TTextPos pos) const {
    EnsureLayout();
    QRect rect;
    if (LineCount() == 0)
        return rect;
    pos = Clamp(pos);
    ForEachInSight([&](qsizetype line, const QTextLayout& layout, qreal y) {
        if (line != pos.Line)
            return true;
        const QTextLine row = layout.lineForTextPosition(static_cast<int>(pos.Column));
        if (row.isValid()) {
            const qreal x = Margin + row.cursorToX(static_cast<int>(pos.Column));
            rect = QRectF(x, y + row.y(), 1, row.height()).toAlignedRect();
        }
        return false;
    });
    return rect;
}

QVariant TLineView::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The caret, where a menu asked for by the keyboard opens, as in a text edit; the middle of
    // the view when the caret is out of sight.
    if (query == Qt::ImCursorRectangle) {
        // Shifted below from the viewport's coordinates to those of the view.
        const QRect caret = CaretRect(Caret_);
        if (!caret.isEmpty())
            return caret.translated(viewport()->pos());
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

void TLineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const TTextPos pos = PositionAt(event->position().toPoint());
    // TripleClick_ runs for a double-click interval after a double click. A press within that time
    // and close to the same spot is the third click; it starts no drag, so a small movement does
    // not disturb the selected line.
    if (TripleClick_.isActive() && !(event->modifiers() & Qt::ShiftModifier) &&
        (event->position().toPoint() - DragPoint_).manhattanLength() < QApplication::startDragDistance()) {
        // A third click selects the line, its end included.
        TripleClick_.stop();
        SetSelection({pos.Line, 0}, pos.Line + 1 < LineCount() ? TTextPos{pos.Line + 1, 0}
                                                               : TTextPos{pos.Line, LineLength(pos.Line)});
        return;
    }
    MoveCaret(pos, event->modifiers() & Qt::ShiftModifier);
    Dragging_ = true;
    DragPoint_ = event->position().toPoint();
}

void TLineView::mouseMoveEvent(QMouseEvent* event) {
    if (!Dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    DragPoint_ = event->position().toPoint();
    // A pointer held still outside the view sends no more moves, so a timer goes on scrolling
    // until it comes back or the button is released.
    const bool outside = DragPoint_.y() < 0 || DragPoint_.y() >= viewport()->height();
    if (outside && !AutoScroll_.isActive())
        AutoScroll_.start(50, this);
    else if (!outside)
        AutoScroll_.stop();
    MoveCaret(PositionAt(DragPoint_), true);
}

void TLineView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Dragging_ = false;
        AutoScroll_.stop();
        if (HasSelection())
            Q_EMIT SelectionMade();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TLineView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || LineCount() == 0) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    SelectWordAt(PositionAt(event->position().toPoint()));
    DragPoint_ = event->position().toPoint();
    TripleClick_.start(QApplication::doubleClickInterval(), this);
}

void TLineView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == TripleClick_.timerId()) {
        // The interval passed without a third click, so the next press is an ordinary one.
        TripleClick_.stop();
        return;
    }
    if (event->timerId() != AutoScroll_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    const int height = viewport()->height();
    // How far the pointer is past the nearest edge, negative above: in a view 300 high, -5 gives
    // -5, 300 gives 1 and 299, the last row of pixels, gives 0.
    const int beyond = DragPoint_.y() < 0 ? DragPoint_.y() : DragPoint_.y() - height + 1;
    if (!Dragging_ || beyond == 0) {
        AutoScroll_.stop();
        return;
    }
    // Faster the farther the pointer is from the edge.
    const int rows = std::clamp(std::abs(beyond) / 10 + 1, 1, 20);
    // At 35 pixels beyond the edge this is 4 rows a tick, and from 190 on it stays at 20. The
    // caret then follows to the text that has come under the pointer.
    ScrollRows(beyond < 0 ? -rows : rows);
    MoveCaret(PositionAt(DragPoint_), true);
}

void TLineView::wheelEvent(QWheelEvent* event) {
    // A notch is 120; touch pads send parts of one.
    WheelRest_ += event->angleDelta().y();
    // Division rounds towards zero, so the rest keeps its sign: three parts of 40 make one notch,
    // and -150 makes one notch back with -30 left over.
    const int notches = WheelRest_ / 120;
    WheelRest_ -= notches * 120;
    if (notches)
        ScrollRows(-notches * QApplication::wheelScrollLines());
    // Accepted even when no whole notch came together, so that the event does not go on to a
    // parent widget.
    event->accept();
}

// --- The text in sight, as screen readers read it ------------------------------------------

QString TLineView::TextInSight() const {
    // Lines that are partly in sight count in full, and a line break joins them. OffsetInSight and
    // PositionOfOffset measure in this same text, so the three must change together.
    const auto [first, last] = LinesInSight();
    QString text;
    for (qsizetype line = first; line <= last; ++line) {
        if (line > first)
            text += QLatin1Char('\n');
        text += Layout(line).text();
    }
    return text;
}

// The position's offset in TextInSight, or -1 when its line is out of sight. Each line before it
// adds its length and 1 for the break: after a line of 5, column 2 of the next one is at 8.
qsizetype TLineView::OffsetInSight(TTextPos pos) const {
    const auto [first, last] = LinesInSight();
    if (pos.Line < first || pos.Line > last)
        return -1;
    qsizetype offset = 0;
    for (qsizetype line = first; line < pos.Line; ++line)
        offset += LineLength(line) + 1;
    return offset + std::min(pos.Column, LineLength(pos.Line));
}

// The reverse of OffsetInSight: with a first line of 5, offset 5 is its end, 6 is the start of the
// next line and 8 is column 2 there. A negative offset gives the start, and one past the text
// gives its end.
TTextPos TLineView::PositionOfOffset(qsizetype offset) const {
    const auto [first, last] = LinesInSight();
    if (last < first || offset < 0)
        return {first, 0};
    for (qsizetype line = first; line <= last; ++line) {
        const qsizetype length = LineLength(line);
        if (offset <= length)
            return {line, offset};
        offset -= length + 1;
    }
    return {last, LineLength(last)};
}

} // namespace tavrin
