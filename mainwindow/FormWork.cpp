// The window's runs, checks and audits: starting and stopping them, and showing their batches and
// progress.

#include "mainwindow/FormOrvel.h"

#include "mainwindow/FormAudit.h"
#include "mainwindow/FormCheck.h"
#include "mainwindow/FormRun.h"
#include "mainwindow/ProgressCaption.h"
#include "mainwindow/ReportView.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <utility>

namespace tavrin {

void TFormOrvel::SetTaskbarProgress(std::int64_t Pos) {
    // The indicator already shows an unchanged value; a signal per block would only load the bus.
    if (TaskbarList_ && Pos != TaskbarShown_) {
        TaskbarList_->SetProgressValue(Pos, 100);
        TaskbarShown_ = Pos;
    }
}

void TFormOrvel::SynchronizeResult(const QString& Result) {
    SynchronizeResults({Result});
}

void TFormOrvel::SynchronizeResults(const QStringList& texts, const QList<qsizetype>& computed) {
    RichEdit1->AppendTexts(texts, {}, computed);
}

void TFormOrvel::PerformBatch(const TReportLineBuffer& lines, std::size_t from, std::size_t to, int caption,
                              const std::vector<std::int64_t>& positions) {
    const TReportStore& store = RichEdit1->Store();
    if (GapBeforeBlock_ && from < to) {
        GapBeforeBlock_ = false;
        if (store.LineCount() > 0 && !store.LineText(store.LineCount() - 1).isEmpty())
            RichEdit1->AppendTexts({QString()});
    }
    RichEdit1->AppendLines(lines, from, to);
    if (caption >= 0)
        SynchronizeProBarTxt(caption);
    // The taskbar by bytes when the sizes are known: a large file moves it as it is read.
    ProgressSteps(positions, TProgressCaption::ByteShare(Run_->BytesDone(), Run_->BytesListed()));
}

bool TFormOrvel::IsRunning() const {
    return Run_->IsRunning();
}

bool TFormOrvel::IsScanning() const {
    return Run_->IsScanning();
}

TWorkList* TFormOrvel::WorkList() const {
    return Run_->WorkList();
}

void TFormOrvel::SynchronizeProBarTxt(std::int32_t Index) {
    CaptionIndex_ = Index;
    const qsizetype count = WorkList() ? WorkList()->Count() : 0;
    // The byte figures while a run reads; the seed's "done/total" alone once it has ended.
    const bool running = IsRunning() && RunClock_.isValid();
    Lb_Txt->setText(TProgressCaption::Text(Index, count, running ? Run_->BytesDone() : 0,
                                           running ? Run_->BytesListed() : 0,
                                           running ? static_cast<double>(RunClock_.elapsed()) / 1000 : 0));
}

void TFormOrvel::ProgressSteps(std::span<const std::int64_t> positions, std::optional<std::int64_t> taskbar) {
    if (positions.empty())
        return;
    // Only the last position of a batch can be seen on the bar, and the bar repaints at once when
    // its value changes; the taskbar and the listeners still get every step, in order. A position
    // beyond the range shows as the nearer bound; the taskbar shows what the bar shows.
    ProgressBar->setValue(static_cast<int>(ClampPosition(positions.back())));
    for (const std::int64_t position : positions) {
        const int shown = static_cast<int>(ClampPosition(position));
        if (!taskbar)
            SetTaskbarProgress(shown);
        Q_EMIT ProgressStepped(shown);
    }
    if (taskbar)
        SetTaskbarProgress(*taskbar);
}

void TFormOrvel::StartHash() {
    if (IsChecking()) {
        HashAfterCheck_ = true; // the paths are in the list; they are hashed after the check
        return;
    }
    if (!WorkList() || IsRunning())
        return;
    LastWasCheck_ = LastWasAudit_ = false;
    RichEdit1->PrepareForRun();
    DisableControls();
    RunClock_.start();
    CaptionIndex_ = -1;
    Run_->Start(OptionStates(), CompanionsState, SignatureKeys_);
}

void TFormOrvel::Btn_StopClick() {
    if (StopButtonMode_ == TStopButtonMode::Stop) {
        if (Audit_->IsRunning())
            Audit_->Cancel();
        else
            IsChecking() ? Check_->Cancel() : Run_->Cancel();
    } else if (LastWasAudit_)
        StartAudit(AuditManifest_, AuditFolder_);
    else if (LastWasCheck_)
        StartCheck(CheckedLists_);
    else
        StartHash();
}

bool TFormOrvel::IsChecking() const {
    return Check_->IsRunning() || Audit_->IsRunning();
}

void TFormOrvel::StartCheck(const QStringList& checksumFiles) {
    if (checksumFiles.isEmpty())
        return;
    if (IsRunning() || IsChecking()) {
        PendingChecks_ += checksumFiles;
        return;
    }
    CheckedLists_ = checksumFiles;
    LastWasCheck_ = true;
    LastWasAudit_ = false;
    DisableControls();
    ProgressBar->setValue(0);
    Lb_Txt->setText(QString());
    SetTaskbarProgress(0);
    Check_->Start(checksumFiles, SignatureKeys_);
}

void TFormOrvel::StartAudit(const QString& manifest, const QString& folder) {
    if (manifest.isEmpty())
        return;
    if (IsRunning() || IsChecking()) {
        PendingAudit_.emplace(manifest, folder);
        return;
    }
    AuditManifest_ = manifest;
    AuditFolder_ = folder;
    LastWasAudit_ = true;
    LastWasCheck_ = false;
    DisableControls();
    ProgressBar->setValue(0);
    Lb_Txt->setText(QString());
    SetTaskbarProgress(0);
    Audit_->Start(manifest, folder);
}

void TFormOrvel::CheckBatch(const QStringList& lines, const QList<qsizetype>& marked, const QString& caption,
                            int percent) {
    // The hint goes with the first verdict: a checksum file that cannot be used changes nothing.
    if (!lines.isEmpty()) {
        RichEdit1->PrepareForRun();
        RichEdit1->AppendTexts(lines, marked);
        GapBeforeBlock_ = true;
    }
    if (!caption.isEmpty())
        Lb_Txt->setText(caption);
    if (percent >= 0) {
        const std::int64_t position = percent;
        ProgressSteps(std::span(&position, 1));
    }
}

void TFormOrvel::CheckFinished(const QStringList& problems) {
    EnableControls();
    if (!problems.isEmpty())
        ShowMessage(QMessageBox::Warning, QString(), problems.join(QLatin1Char('\n')));
    Q_EMIT CheckEnded();
    if (std::exchange(HashAfterCheck_, false))
        StartHash();
    else if (!PendingChecks_.isEmpty())
        StartCheck(std::exchange(PendingChecks_, {}));
    else if (PendingAudit_)
        StartAudit(PendingAudit_->first, std::exchange(PendingAudit_, std::nullopt)->second);
}

} // namespace tavrin
