#include "mainwindow/ReportView.h"

#include "hashlib/Algorithms.h"
#include "mainwindow/ReportExport.h"
#include "utils/ReportText.h"

#include <QAction>
#include <QColor>
#include <QFont>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>

#include <QSet>

#include <string_view>
#include <utility>
#include <vector>

namespace tavrin {

namespace {

// Report texts per paragraph of the view: a few files' worth of lines.
constexpr qsizetype TextsPerParagraph = 8;

// The digest lines of a report: the label and ": " at the line's start, then exactly so many
// hexadecimal digits up to the line's end. The label is matched without regard to case.
bool LabelMatches(const QChar* line, std::string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        char16_t c = line[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
        if (c != static_cast<unsigned char>(label[i]))
            return false;
    }
    // The space reads back as a no-break space where the view keeps one.
    const char16_t space = line[label.size() + 1].unicode();
    return line[label.size()] == u':' && (space == u' ' || space == QChar::Nbsp);
}

// What ends a line of the view's text: a paragraph's lines are kept apart by line separators, and
// the other characters read back as line ends too.
bool EndsLine(QChar c) {
    return c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) ||
           c == QChar(0xfdd1);
}

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether `line` is a whole digest line whose digits are not all in the case wanted: the number of
// label characters before its digits, or 0.
qsizetype DigitsToChange(const QChar* line, qsizetype size, bool upper) {
    for (const TAlgorithmInfo& algorithm : Algorithms) {
        const qsizetype label = static_cast<qsizetype>(algorithm.Label.size()) + 2;
        if (size != label + algorithm.HexDigits)
            continue;
        bool matches = LabelMatches(line, algorithm.Label);
        bool other = false;
        for (qsizetype i = label; matches && i < size; ++i) {
            const char16_t c = line[i].unicode();
            matches = IsHexDigit(c);
            other = other || (upper ? c >= u'a' : (c >= u'A' && c <= u'F'));
        }
        return matches && other ? label : 0; // the lengths differ: no other label can match
    }
    return 0;
}

// Equal, case ignored, where the view may hold a no-break space for a space.
bool SameLine(QStringView shown, QStringView line) {
    if (shown.size() != line.size())
        return false;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i] == QChar::Nbsp ? QChar(u' ') : shown[i];
        if (c.toLower() != line[i].toLower())
            return false;
    }
    return true;
}

// Whether `added` characters after `held` pass a size where the document's buffer doubles, from
// 16 M characters on (a little early or late counts too).
bool MovesText(qsizetype held, qsizetype added) {
    // Qt's buffers grow to a power of two in bytes, a small header included; the slack covers
    // the header and the characters the document holds besides the text shown.
    constexpr qsizetype Slack = 65536;
    for (int bits = 24; bits < 62; ++bits) {
        const qsizetype size = qsizetype(1) << bits;
        if (size > held + added + Slack)
            break;
        if (size > held - Slack)
            return true;
    }
    return false;
}

} // namespace

TReportView::TReportView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // A report of many thousand files must not be kept twice over in an undo history.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Long digests wrap inside the view instead of running past its edge.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pop_Copy = PopupMenu1->addAction(tr("复制(&C)"));
    Pop_Copy->setObjectName(QStringLiteral("Pop_Copy"));
    Pop_Clear = PopupMenu1->addAction(tr("删除(&D)"));
    Pop_Clear->setObjectName(QStringLiteral("Pop_Clear"));
    N2 = PopupMenu1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Pop_All = PopupMenu1->addAction(tr("全选(&S)"));
    Pop_All->setObjectName(QStringLiteral("Pop_All"));
    connect(Pop_Copy, &QAction::triggered, this, &TReportView::Pop_CopyClick);
    connect(Pop_Clear, &QAction::triggered, this, &TReportView::Pop_ClearClick);
    connect(Pop_All, &QAction::triggered, this, &TReportView::Pop_AllClick);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TReportView::RichEdit1ContextPopup);
}

void TReportView::SetAlignment(Qt::Alignment alignment) {
    // Only the alignment changes; the wrap mode of the option stays.
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
}

void TReportView::ShowHint() {
    // Four empty lines put the centred hint near the middle of the view.
    SetAlignment(Qt::AlignHCenter);
    setPlainText(QStringLiteral("\n\n\n\n") + tr("请拖拽文件或者文件夹到这里进行校验 ..."));
    setEnabled(false);
}

void TReportView::PrepareForRun() {
    if (!isEnabled()) {
        clear();
        SetAlignment(Qt::AlignLeft);
    }
    setEnabled(true);
}

bool TReportView::AppendMovesText(const QStringList& texts) const {
    qsizetype added = 0;
    for (const QString& t : texts)
        added += t.size() + 1;
    return MovesText(document()->characterCount(), added);
}

void TReportView::AppendTexts(const QStringList& texts) {
    AppendTexts(texts, {});
}

void TReportView::AppendTexts(const QStringList& texts, const QList<qsizetype>& marked) {
    if (texts.isEmpty())
        return;
    // One append for the whole batch, as one per text would read back: each text on lines of its
    // own. Line ends become line separators, and the texts are kept apart by them too, with a
    // paragraph break after every few texts; both read back as line ends. A paragraph per line or
    // per text would make the document's insertion and teardown cost more than hashing a small
    // file does, and a very long paragraph is laid out whole whenever part of it comes into view.
    qsizetype size = 0;
    for (const QString& t : texts)
        size += t.size() + 1;
    // Built in the last batch's memory: a fresh buffer per batch would be paid for page by page.
    QString& text = BatchText_;
    text.resize(size);
    char16_t* const start = reinterpret_cast<char16_t*>(text.data());
    char16_t* out = start;
    // Where each marked text starts and ends in `text`.
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    qsizetype next = 0; // the next entry of `marked`
    for (qsizetype k = 0; k < texts.size(); ++k) {
        if (k > 0)
            *out++ = k % TextsPerParagraph ? QChar::LineSeparator : QChar::ParagraphSeparator;
        const bool mark = next < marked.size() && marked[next] == k;
        if (mark)
            ++next;
        const qsizetype from = out - start;
        // One pass: replacing every CR LF in place would move the rest of the text once per line.
        const auto* in = reinterpret_cast<const char16_t*>(texts[k].constData());
        const char16_t* const end = in + texts[k].size();
        while (in < end) {
            const char16_t c = *in++;
            if (c > u'\r') {
                *out++ = c;
            } else if (c == u'\n' || c == u'\r') {
                if (c == u'\r' && in < end && *in == u'\n')
                    ++in; // CR LF ends one line
                *out++ = QChar::LineSeparator;
            } else {
                *out++ = c;
            }
        }
        if (!mark)
            continue;
        // Marked texts in a row make one stretch, their separators included: one format change.
        if (!spans.empty() && spans.back().second == from - 1)
            spans.back().second = out - start;
        else
            spans.emplace_back(from, out - start);
    }
    text.truncate(out - start);
    if (marked.isEmpty() && !MarkedAtEnd_) {
        appendPlainText(text);
    } else {
        // With formats given: the text after a marked one must not take its format on.
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        const bool empty = document()->isEmpty();
        if (!empty)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        const int base = cursor.position();
        cursor.insertText(text, QTextCharFormat());
        QTextCharFormat failure;
        failure.setFontWeight(QFont::Bold);
        failure.setForeground(QColor(0x7a, 0x00, 0x00));
        failure.setBackground(QColor(0xff, 0xd7, 0xd7));
        for (const auto& [from, to] : spans) {
            cursor.setPosition(base + static_cast<int>(from));
            cursor.setPosition(base + static_cast<int>(to), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(failure);
        }
        cursor.endEditBlock();
        MarkedAtEnd_ = !marked.isEmpty() && marked.back() == texts.size() - 1;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

QString TReportView::ViewText() const {
    // In one pass: replacing each line end in place moved the rest of the text once per line
    // (minutes for a million files).
    const QString raw = document()->toRawText();
    QString text;
    if (raw.isEmpty() && blockCount() <= 1)
        return text;
    AppendReportText(raw, text);
    text += QLatin1StringView("\r\n");
    return text;
}

bool TReportView::Find(const QString& wanted) {
    // Every search starts at the beginning; lines end in one character in the view's positions.
    const qsizetype at = toPlainText().indexOf(wanted, 0, Qt::CaseInsensitive);
    if (at < 0)
        return false;
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(at));
    cursor.setPosition(static_cast<int>(at + wanted.size()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    setFocus();
    return true;
}

void TReportView::RichEdit1ContextPopup(const QPoint& pos) {
    const bool selected = textCursor().hasSelection();
    Pop_Copy->setEnabled(selected);
    Pop_Clear->setEnabled(selected);
    Pop_All->setEnabled(true);
    PopupMenu1->popup(viewport()->mapToGlobal(pos));
}

void TReportView::Pop_CopyClick() {
    copy();
}

void TReportView::Pop_ClearClick() {
    Edited_ = Edited_ || textCursor().hasSelection();
    setReadOnly(false);
    textCursor().removeSelectedText();
    setReadOnly(true);
}

void TReportView::AppendDigests(const std::vector<TReportDigest>& digests) {
    Digests_.Append(digests);
}

void TReportView::ClearReport() {
    clear();
    Digests_.Clear();
    Edited_ = false;
}

std::vector<QString> TReportView::Shown(const std::vector<QString>& names, const QString& line) const {
    // The report's own lines: a block starts with its name line and ends at an empty line. A name
    // that holds line ends can imitate lines, but only the files the digests name are asked for.
    const QString nameLabel = ReportWords().Name;
    const QSet<QString> wanted(names.begin(), names.end());
    std::vector<QString> shown;
    QSet<QString> seen;
    QString current;
    bool inBlock = false;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (qsizetype start = 0, end = 0; start <= text.size(); start = end + 1) {
            end = start;
            while (end < text.size() && !EndsLine(text[end]))
                ++end;
            const QStringView l = QStringView(text).sliced(start, end - start);
            if (l.startsWith(nameLabel)) {
                current = l.sliced(nameLabel.size()).toString();
                inBlock = wanted.contains(current);
            } else if (l.isEmpty()) {
                inBlock = false;
            } else if (inBlock && SameLine(l, line) && !seen.contains(current)) {
                seen.insert(current);
                shown.push_back(current);
            }
        }
    }
    return shown;
}

TCompareVerdict TReportView::Compare(int algorithm, const TDigestValue& digest, unsigned selected) const {
    TCompareVerdict verdict;
    verdict.Algorithm = algorithm;
    verdict.HexDigits = Algorithms[static_cast<std::size_t>(algorithm)].HexDigits;
    if (!(((Digests_.Algorithms() | selected) >> algorithm) & 1u)) {
        verdict.Kind = TCompareVerdict::NoAlgorithm;
        return verdict;
    }
    // The same file hashed by several runs is one file.
    std::vector<QString> names;
    QSet<QString> seen;
    for (const TReportDigests::TRef ref : Digests_.Find(algorithm, digest)) {
        QString name = Digests_.Name(ref);
        if (!seen.contains(name)) {
            seen.insert(name);
            names.push_back(std::move(name));
        }
    }
    if (Edited_ && !names.empty()) {
        const std::string_view label = Algorithms[static_cast<std::size_t>(algorithm)].Label;
        names = Shown(names, QLatin1StringView(label.data(), static_cast<qsizetype>(label.size())) +
                                 QStringLiteral(": ") + digest.Hex(false));
    }
    if (names.empty())
        return verdict;
    verdict.Kind = TCompareVerdict::Found;
    verdict.Name = names.front();
    verdict.Others = static_cast<std::int64_t>(names.size()) - 1;
    return verdict;
}

void TReportView::Pop_AllClick() {
    selectAll();
}

void TReportView::SetDigestCase(bool upper) {
    if (!isEnabled())
        return; // the hint
    // Only whole digest lines change, so a name that merely contains "CRC32: abcdefab" keeps every
    // byte. Rebuilding the document would cost seconds on a large report: the changed letters are
    // written over in place instead, one stretch per paragraph, in one edit.
    QTextDocument* doc = document();
    QTextCursor cursor(doc);
    bool editing = false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString was = block.text();
        QString now;
        qsizetype first = -1, last = -1;
        for (qsizetype start = 0, end = 0; start < was.size(); start = end + 1) {
            end = start;
            while (end < was.size() && !EndsLine(was[end]))
                ++end;
            const qsizetype label = DigitsToChange(was.constData() + start, end - start, upper);
            if (label == 0)
                continue;
            // Only letters change case; the digits stay.
            if (now.isNull())
                now = was;
            for (qsizetype i = start + label; i < end; ++i) {
                const char16_t c = was[i].unicode();
                if (upper && c >= u'a')
                    now[i] = QChar(static_cast<char16_t>(c - 32));
                else if (!upper && c >= u'A' && c <= u'F')
                    now[i] = QChar(static_cast<char16_t>(c + 32));
                else
                    continue;
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (first < 0)
            continue;
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        const int at = block.position();
        cursor.setPosition(at + static_cast<int>(first));
        cursor.setPosition(at + static_cast<int>(last) + 1, QTextCursor::KeepAnchor);
        cursor.insertText(now.mid(first, last - first + 1));
    }
    if (editing)
        cursor.endEditBlock();
}

} // namespace tavrin
