// The report as a tool: copy, save, clear, find, the context menu and the case toggle.

#include "FormOrvel.h"

#include "SystemError.h"
#include "TextFile.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>

namespace tavrin {

namespace {

// Every match of `re` in `text`, left to right without overlaps, replaced by `evaluate(match)`.
// `changed` tells whether any replacement differs from what it replaced.
template <class F>
QString ReplaceMatches(const QString& text, const QRegularExpression& re, F evaluate, bool& changed) {
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        const QString replacement = evaluate(match);
        changed = changed || replacement != match.capturedView(0);
        out += replacement;
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

QString UpcaseEvaluator(const QRegularExpressionMatch& match, bool upper) {
    // Only ASCII letters change case; the digits stay.
    QString digits = match.captured(1);
    for (QChar& c : digits) {
        const char16_t u = c.unicode();
        if (upper && u >= u'a' && u <= u'z')
            c = QChar(static_cast<char16_t>(u - 32));
        else if (!upper && u >= u'A' && u <= u'Z')
            c = QChar(static_cast<char16_t>(u + 32));
    }
    // The first occurrence of the digits, found without regard to case, is the group itself: the
    // label before it holds no run of eight hexadecimal digits.
    QString whole = match.captured(0);
    const qsizetype at = whole.indexOf(digits, 0, Qt::CaseInsensitive);
    if (at >= 0)
        whole.replace(at, digits.size(), digits);
    return whole;
}

QString TFormOrvel::ViewText() const {
    QString text = RichEdit1->toPlainText();
    if (text.isEmpty() && RichEdit1->blockCount() <= 1)
        return text;
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text + QStringLiteral("\r\n");
}

void TFormOrvel::ShowMessage(int icon, const QString& caption, const QString& text) {
    if (MessageBoxHook) {
        MessageBoxHook(icon, caption, text);
        return;
    }
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), caption, text, QMessageBox::Ok, this);
    box.exec();
}

void TFormOrvel::Btn_CopyClick() {
    QGuiApplication::clipboard()->setText(ViewText());
}

void TFormOrvel::Btn_SaveClick() {
    QString path = LastSavePath_.isEmpty() ? QStringLiteral("Hash校验结果.txt") : LastSavePath_;
    if (SaveDialogHook) {
        if (!SaveDialogHook(path))
            return;
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setNameFilters({QStringLiteral("文体文件 (*.txt)"), QStringLiteral("所有文件 (*)")});
        dialog.selectFile(path);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().constFirst();
    }
    LastSavePath_ = path;
    int error = 0;
    if (!WriteFileAtomically(path, EncodeForLocale(ViewText()), error))
        ShowMessage(QMessageBox::Critical, QString(), SystemErrorText(error));
}

void TFormOrvel::Btn_ClearClick() {
    RichEdit1->clear();
    for (QPushButton* b : {Btn_Clear, Btn_Copy, Btn_Save})
        b->setEnabled(false);
}

void TFormOrvel::Btn_ComTextClick() {
    const QString wanted = Ed_ComText->text();
    // Nothing to look for: the edit keeps the focus for the text to be typed.
    if (wanted.isEmpty()) {
        Ed_ComText->setFocus();
        return;
    }
    // Every search starts at the beginning; lines end in one character in the view's positions.
    const qsizetype at = RichEdit1->toPlainText().indexOf(wanted, 0, Qt::CaseInsensitive);
    if (at < 0) {
        ShowMessage(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("没有匹配的值！"));
        return;
    }
    QTextCursor cursor(RichEdit1->document());
    cursor.setPosition(static_cast<int>(at));
    cursor.setPosition(static_cast<int>(at + wanted.size()), QTextCursor::KeepAnchor);
    RichEdit1->setTextCursor(cursor);
    RichEdit1->setFocus();
}

void TFormOrvel::RichEdit1ContextPopup(const QPoint& pos) {
    const bool selected = RichEdit1->textCursor().hasSelection();
    Pop_Copy->setEnabled(selected);
    Pop_Clear->setEnabled(selected);
    Pop_All->setEnabled(true);
    PopupMenu1->popup(RichEdit1->viewport()->mapToGlobal(pos));
}

void TFormOrvel::Pop_CopyClick() {
    RichEdit1->copy();
}

void TFormOrvel::Pop_ClearClick() {
    RichEdit1->setReadOnly(false);
    RichEdit1->textCursor().removeSelectedText();
    RichEdit1->setReadOnly(true);
}

void TFormOrvel::Pop_AllClick() {
    RichEdit1->selectAll();
}

void TFormOrvel::CB_UpcaseClick() {
    if (!RichEdit1->isEnabled())
        return; // the hint; the state still governs the digests of later runs
    // Only whole digest lines change: each pattern holds a line from its start to its end and
    // hexadecimal digits alone, so a name that merely contains "CRC32: abcdefab" keeps every byte.
    constexpr auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption;
    static const QRegularExpression Patterns[] = {
        QRegularExpression(QStringLiteral("^MD5: ([0-9a-f]{32})$"), options),
        QRegularExpression(QStringLiteral("^SHA1: ([0-9a-f]{40})$"), options),
        QRegularExpression(QStringLiteral("^SHA256: ([0-9a-f]{64})$"), options),
        QRegularExpression(QStringLiteral("^SHA512: ([0-9a-f]{128})$"), options),
        QRegularExpression(QStringLiteral("^CRC32: ([0-9a-f]{8})$"), options)};
    const bool upper = CB_Upcase->isChecked();
    QString text = RichEdit1->toPlainText();
    // The five passes run over the text in memory and the view takes the result once: the same
    // text as five rewrites of the view, at a fifth of the layout work.
    bool changed = false;
    for (const QRegularExpression& pattern : Patterns)
        text = ReplaceMatches(
            text, pattern, [upper](const QRegularExpressionMatch& m) { return UpcaseEvaluator(m, upper); },
            changed);
    if (changed) {
        // Straight into the document, without a repaint per step of the rebuild.
        RichEdit1->setUpdatesEnabled(false);
        RichEdit1->document()->setPlainText(text);
        RichEdit1->setUpdatesEnabled(true);
    }
}

} // namespace tavrin
