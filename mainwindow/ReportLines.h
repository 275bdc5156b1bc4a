#pragma once
// The report as the view reads it: lines by index, each with its mark. The store behind it belongs
// to the window; the view only reads it, and leaves edits (delete, copy) to the window through its
// own signals.

#include <QObject>
#include <QString>

#include <compare>
#include <cstdint>

namespace tavrin {

// A place in the report: a line and a column, in UTF-16 units of that line's text.
struct TTextPos {
    qsizetype Line = 0;
    qsizetype Column = 0;
    friend auto operator<=>(const TTextPos&, const TTextPos&) = default;
};

// How a line is set apart: failures (of a check, a checksum file beside a file) stand out.
enum class TLineMark : std::uint8_t { Plain, Failure };

class TReportLines : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TReportLines() override = default;

    virtual qsizetype LineCount() const = 0;
    // The line's text as shown now (the digests in the case chosen), without its line end.
    virtual QString LineText(qsizetype line) const = 0;
    virtual TLineMark LineMark(qsizetype line) const = 0;
    // The lines are the hint shown before the first run: centred, and the view disabled.
    virtual bool IsHint() const { return false; }

Q_SIGNALS:
    // Lines from `first` to the end were added; nothing before `first` changed.
    void LinesAppended(qsizetype first);
    // Anything may have changed (cleared, a deletion, the digests' case, the hint): the view lays
    // its lines out anew and keeps its place where it can.
    void LinesReset();
};

} // namespace tavrin
