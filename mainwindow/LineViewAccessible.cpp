// The line view to screen readers: a read-only, multi-line text whose text is the lines in sight
// (a report of millions of lines is not handed over whole), with the selection and the caret in it.

#include "mainwindow/LineView.h"

#include <QAccessibleWidget>
#include <QScrollBar>

#include <algorithm>
#include <mutex>

namespace tavrin {

namespace {

// The reader's offsets count into TextInSight as it is at the moment of the call. The class keeps
// no state of its own, so an offset means another place once the view has scrolled.
class TLineViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role names a text control; state() then tells the reader that it cannot be edited.
    explicit TLineViewAccessible(TLineView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        state.editable = false;
        return state;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return View()->TextInSight();
        return QAccessibleWidget::text(t);
    }

    // The text interface, in offsets of the text in sight.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // The view has one selection, index 0. For another index, or with nothing selected in
        // sight, both offsets stay 0.
        if (selectionIndex != 0 || !Selected())
            return;
        *startOffset = Offset(View()->SelectionStart());
        *endOffset = Offset(View()->SelectionEnd());
    }
    int selectionCount() const override { return Selected() ? 1 : 0; }
    // With a single selection to offer, adding one replaces what was selected.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            View()->ClearSelection();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        // Both offsets become places in the report before SetSelection runs, so its scrolling
        // cannot change what the second one means.
        if (selectionIndex == 0)
            View()->SetSelection(View()->PositionOfOffset(startOffset), View()->PositionOfOffset(endOffset));
    }
    int cursorPosition() const override { return Offset(View()->Caret()); }
    void setCursorPosition(int position) override {
        const TTextPos pos = View()->PositionOfOffset(position);
        View()->SetSelection(pos, pos);
    }
    QString text(int startOffset, int endOffset) const override {
        const QString all = View()->TextInSight();
        // The start is clamped first because it is the lower bound for the end. With 10 characters
        // in sight, 8 to 20 gives the last two, and 5 to 3 gives an empty string.
        startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        endOffset = std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(View()->TextInSight().size()); }
    QRect characterRect(int offset) const override {
        const TTextPos pos = View()->PositionOfOffset(offset);
        QRect rect = View()->CaretRect(pos);
        if (rect.isEmpty())
            return {};
        // A character's width is the distance to the next caret place, provided that lies further
        // right on the same row; otherwise the caret's own width stays. Since QRect's right edge
        // is inclusive, carets at 40 and 48 give a right edge of 47.
        const TTextPos next{pos.Line, pos.Column + 1};
        const QRect after = View()->CaretRect(next);
        if (after.top() == rect.top() && after.left() > rect.left())
            rect.setRight(after.left() - 1);
        return QRect(View()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = View()->viewport()->mapFromGlobal(point);
        // PositionAt answers with the nearest place for a point anywhere, so points outside the
        // viewport have to be turned away first.
        if (!View()->viewport()->rect().contains(local))
            return -1;
        return Offset(View()->PositionAt(local));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        View()->ScrollToPosition(View()->PositionOfOffset(endIndex));
        View()->ScrollToPosition(View()->PositionOfOffset(startIndex));
    }
    // The text has no formatting to report, so one run without attributes covers all of it.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        Q_UNUSED(offset);
        return {};
    }

private:
    // The factory below makes this object only for a TLineView, which is what the cast relies on.
    TLineView* View() const { return static_cast<TLineView*>(widget()); }
    // Places outside the lines in sight read as the nearer end of the text in sight.
    int Offset(TTextPos pos) const {
        const qsizetype offset = View()->OffsetInSight(pos);
        if (offset >= 0)
            return static_cast<int>(offset);
        const auto [first, last] = View()->LinesInSight();
        return pos.Line < first ? 0 : characterCount();
    }
    bool Selected() const {
        if (!View()->HasSelection())
            return false;
        // The selection counts when its lines overlap those in sight, even if both its ends lie
        // outside. With no line in sight the range is {0, -1}, and the first comparison fails.
        const auto [first, last] = View()->LinesInSight();
        return View()->SelectionStart().Line <= last && View()->SelectionEnd().Line >= first;
    }
};

QAccessibleInterface* LineViewAccessible(const QString& className, QObject* object) {
    // The name comes from the meta-object, so it includes the namespace. A null result lets Qt try
    // its other factories.
    if (className == QLatin1String(TLineView::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new TLineViewAccessible(static_cast<TLineView*>(object));
    return nullptr;
}

} // namespace

void InstallLineViewAccessible() {
    static std::once_flag installed;
    // However often this is called, the factory is registered once.
    std::call_once(installed, [] { QAccessible::installFactory(LineViewAccessible); });
}

} // namespace tavrin
