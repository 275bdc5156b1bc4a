// The report commands of the window: copy, save, clear, find and the case toggle.

#include "mainwindow/FormOrvel.h"

#include "mainwindow/ReportExport.h"
#include "mainwindow/ReportView.h"
#include "platform/SystemError.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include <cerrno>

namespace tavrin {

QString TFormOrvel::ViewText() const {
    return RichEdit1->ViewText();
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
    QString path = LastSavePath_.isEmpty() ? tr("Hash校验结果.txt") : LastSavePath_;
    if (SaveDialogHook) {
        if (!SaveDialogHook(path))
            return;
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setNameFilters({tr("文体文件 (*.txt)"), tr("所有文件 (*)")});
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
    auto* progress = new QProgressDialog(tr("正在保存结果..."), tr("取消"), 0, 100, this);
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
    if (!RichEdit1->Find(wanted))
        ShowMessage(QMessageBox::Information, tr("提示"), tr("没有匹配的值！"));
}

void TFormOrvel::CB_UpcaseClick() {
    // The hint stays as it is; the state still governs the digests of later runs.
    RichEdit1->SetDigestCase(CB_Upcase->isChecked());
}

} // namespace tavrin
