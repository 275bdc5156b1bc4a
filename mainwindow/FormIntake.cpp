// The ways paths come into the window: drops, the Browse dialogs (files or a folder), the command
// line, other processes, and the checksum files picked for a check.

#include "mainwindow/FormOrvel.h"

#include "mainwindow/FormRun.h"
#include "platform/PathCodec.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>

namespace tavrin {

// The local files among dropped or picked URLs, each path taken from the URL's own bytes so that
// names that are not UTF-8 survive; other URLs are left out.
QStringList LocalPaths(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!bytes.isEmpty())
            paths.append(PathFromBytes(bytes));
    }
    return paths;
}

void FitToScreen(QWidget* dialog, const QWidget* near) {
    const QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window manager's frame and title bar come on top of the dialog's own size.
    const QSize room = (screen->availableGeometry().size() - QSize(16, 48)).expandedTo(QSize(200, 150));
    dialog->ensurePolished();
    const QSize wanted = dialog->size().isValid() && dialog->testAttribute(Qt::WA_Resized)
                             ? dialog->size()
                             : dialog->sizeHint();
    if (dialog->minimumSizeHint().width() > room.width() ||
        dialog->minimumSizeHint().height() > room.height())
        dialog->setMinimumSize(dialog->minimumSizeHint().boundedTo(room));
    dialog->resize(wanted.boundedTo(room));
}

namespace {

// Local paths picked in `dialog` after it was accepted; empty when it was cancelled.
QStringList PickedPaths(QFileDialog& dialog, const QWidget* parent) {
    FitToScreen(&dialog, parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return LocalPaths(dialog.selectedUrls());
}

} // namespace

void TFormOrvel::CheckFilesCommand() {
    QStringList files;
    if (OpenDialogHook) {
        if (!OpenDialogHook(files))
            return;
    } else {
        QFileDialog dialog(this, tr("核对校验文件"));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters({tr("校验文件 (*.md5 *.md5sum *.md5sums *.sha1 *.sha1sum *.sha256 *.sha256sum "
                                  "*.sha512 *.sha512sum *.sfv *SUMS *SUMS.txt CHECKSUM* B3SUMS *.txt)"),
                               tr("所有文件 (*)")});
        files = PickedPaths(dialog, this);
    }
    StartCheck(files);
}

void TFormOrvel::AuditFolderCommand() {
    QStringList files;
    if (OpenDialogHook) {
        if (!OpenDialogHook(files) || files.isEmpty())
            return;
    } else {
        QFileDialog dialog(this, tr("选择清单"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(
            {tr("清单 (*.json *.txt *.hashdeep *.hd *.md5 *.sha1 *.sha256 *.sha512 *.sfv *SUMS)"),
             tr("所有文件 (*)")});
        files = PickedPaths(dialog, this);
        if (files.isEmpty())
            return;
    }
    QStringList folders;
    if (FolderDialogHook) {
        if (!FolderDialogHook(folders) || folders.isEmpty())
            return;
    } else {
        // Offered first: the manifest's own folder, where its names usually are.
        QFileDialog dialog(this, tr("选择要审计的文件夹"), QFileInfo(files.first()).path());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        folders = PickedPaths(dialog, this);
        if (folders.isEmpty())
            return;
    }
    StartAudit(files.first(), folders.first());
}

void TFormOrvel::CommandLineIntake(const QStringList& arguments) {
    if (!arguments.isEmpty())
        Run_->Intake(TFormRun::TIntakeKind::CommandLine, arguments);
}

void TFormOrvel::WMDropFiles(const QStringList& items) {
    Run_->Intake(TFormRun::TIntakeKind::Drop, items);
}

void TFormOrvel::WMCopyData(const QByteArray& path) {
    Run_->Intake(TFormRun::TIntakeKind::Message, {PathFromBytes(path)});
}

void TFormOrvel::Btn_BrowseClick() {
    QStringList files;
    if (OpenDialogHook) {
        if (!OpenDialogHook(files))
            return;
    } else {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilter(tr("所有文件 (*)"));
        files = PickedPaths(dialog, this);
        if (files.isEmpty())
            return; // cancelled: the list stays as it is
    }
    Run_->Intake(TFormRun::TIntakeKind::Browse, files);
}

void TFormOrvel::BrowseFolderCommand() {
    QStringList folders;
    if (FolderDialogHook) {
        if (!FolderDialogHook(folders))
            return;
    } else {
        QFileDialog dialog(this, tr("选择要计算的文件夹"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        folders = PickedPaths(dialog, this);
        if (folders.isEmpty())
            return;
    }
    // Taken as a dropped folder is: scanned, and its files hashed.
    Run_->Intake(TFormRun::TIntakeKind::Browse, folders);
}

void TFormOrvel::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalPaths(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
}

void TFormOrvel::dropEvent(QDropEvent* event) {
    const QStringList items = LocalPaths(event->mimeData()->urls());
    if (items.isEmpty())
        return;
    event->acceptProposedAction();
    WMDropFiles(items);
}

} // namespace tavrin
