// The report as a tool: copy, save, clear, find, the context menu and the case toggle.

#include "FormOrvel.h"

#include "Algorithms.h"
#include "ReportExport.h"
#include "SystemError.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cerrno>
#include <string_view>

namespace tavrin {

namespace {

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

} // namespace

QString TFormOrvel::ViewText() const {
    // In one pass: replacing each line end in place moved the rest of the text once per line
    // (minutes for a million files).
    const QString raw = RichEdit1->document()->toRawText();
    QString text;
    if (raw.isEmpty() && RichEdit1->blockCount() <= 1)
        return text;
    AppendReportText(raw, text);
    text += QLatin1StringView("\r\n");
    return text;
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
    // The text is gathered between the window's events; a small report is on the clipboard at once.
    delete Copying_;
    auto* job = new TReportExport(RichEdit1->document(), TReportExport::TKind::Copy, QString(), this);
    Copying_ = job;
    connect(job, &TReportExport::Finished, this, [this, job](int, bool cancelled) {
        if (!cancelled)
            QGuiApplication::clipboard()->setText(job->Text());
        if (Copying_ == job)
            Copying_ = nullptr;
        job->deleteLater();
    });
    job->Start();
}

void TFormOrvel::Btn_SaveClick() {
    if (Saving_)
        return; // its progress is showing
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
    // Encoded and written on a thread of its own while the text is taken from the view between
    // the window's events; a save that takes more than a moment shows its progress.
    auto* job = new TReportExport(RichEdit1->document(), TReportExport::TKind::Save, path, this);
    Saving_ = job;
    auto* progress =
        new QProgressDialog(QStringLiteral("正在保存结果..."), QStringLiteral("取消"), 0, 100, this);
    progress->setMinimumDuration(500);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    connect(job, &TReportExport::Progressed, progress, &QProgressDialog::setValue);
    connect(progress, &QProgressDialog::canceled, job, &TReportExport::Cancel);
    connect(job, &TReportExport::Finished, this, [this, job, progress](int error, bool cancelled) {
        progress->deleteLater();
        Saving_ = nullptr;
        job->deleteLater();
        if (!cancelled && error != 0)
            ShowMessage(QMessageBox::Critical, QString(), SystemErrorText(error));
        Q_EMIT ReportSaved(cancelled ? ECANCELED : error);
    });
    job->Start();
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
    // Only whole digest lines change, so a name that merely contains "CRC32: abcdefab" keeps every
    // byte. Rebuilding the document would cost seconds on a large report: the changed letters are
    // written over in place instead, one stretch per paragraph, in one edit.
    const bool upper = CB_Upcase->isChecked();
    QTextDocument* document = RichEdit1->document();
    QTextCursor cursor(document);
    bool editing = false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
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
