#include "mainwindow/FormRun.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <mutex>

namespace tavrin {

TFormRun::TFormRun(QThreadPool* pool, QObject* parent)
    : QObject(parent), OwnPool_(pool ? nullptr : std::make_unique<QThreadPool>()),
      Pool_(pool ? pool : OwnPool_.get()), FileList_(std::make_unique<TWorkList>()) {
    connect(&Sink_, &TFormSink::Batch, this, &TFormRun::Batch);
    Sink_.EndOfRun = [this](const TRunState& run, bool mayContinue) { return EndOfRun(run, mayContinue); };
}

TFormRun::~TFormRun() {
    // The worker calls into the sink until its end-of-run step.
    StopAndWait();
}

void TFormRun::Start(const TReportOptions& options, bool companions, const TSignatureKeys& keys) {
    if (!FileList_ || HashTask)
        return;
    Sink_.SetOptions(options);
    Sink_.SetCompanions(companions, *FileList_, keys);
    Sink_.ResetBytesRead();
    HashTask = StartHashRun(*Pool_, options, *FileList_, Sink_);
}

void TFormRun::Cancel() {
    if (!HashTask)
        return;
    HashTask->Cancel();
    Sink_.StopCompanions();
    // A worker waiting for a scan's entries sees the cancel at once.
    if (FileList_)
        FileList_->Wake();
}

void TFormRun::StopAndWait() {
    // The scan writes to the list and posts to this object: it stops first, and no queued intake
    // may start another run while the events below are served.
    Closing_ = true;
    Pending_.clear();
    Scan_.reset();
    if (!HashTask)
        return;
    Cancel();
    // The worker waits in its UI steps; serving them is what lets the run end.
    while (HashTask)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool TFormRun::EndOfRun(const TRunState& run, bool mayContinue) {
    // Paths that arrived after the worker's last look at the list are hashed by this run too, and
    // so are those of a scan still going: the worker waits for its entries. Otherwise the intake
    // would start a second run over the whole list.
    if (mayContinue && FileList_ && HashTask && !HashTask->IsCancelled() &&
        (Scan_ || FileList_->Count() > run.iCount))
        return false;
    Sink_.EndRun();
    HashTask.reset();
    Q_EMIT Ended();
    return true;
}

void TFormRun::Intake(TIntakeKind kind, const QStringList& paths) {
    // Refused once the window is closing: the list is about to go, or is gone.
    if (!FileList_ || Closing_)
        return;
    Pending_.push_back({kind, paths});
    if (!Scan_)
        NextIntake();
}

void TFormRun::NextIntake() {
    const TIntake intake = std::move(Pending_.front());
    Pending_.pop_front();
    const bool idle = !HashTask;
    {
        std::lock_guard lock(FileList_->FileListLock);
        if (idle) {
            FileList_->FileList.clear();
            FileList_->BytesListed = 0;
        }
        FileList_->Growing = true;
    }
    // One rule for every way in: a folder is scanned, anything else is listed as it is, so that
    // a path that cannot be reached is reported by the run.
    Scan_ = std::make_unique<TIntakeScan>(
        *FileList_, intake.Paths,
        [this] { QMetaObject::invokeMethod(this, &TFormRun::ScanEnded, Qt::QueuedConnection); },
        [this] { QMetaObject::invokeMethod(this, &TFormRun::ListGrew, Qt::QueuedConnection); });
    // Only an intake that found no run starts one, at once: it hashes the entries as the scan
    // finds them. One that joined a run leaves its entries to it; if that run is cancelled
    // meanwhile they stay in the list, unhashed, like any path that arrives while a cancelled
    // run ends.
    if (idle)
        Q_EMIT StartWanted();
    Q_EMIT Taken(intake.Kind);
}

void TFormRun::ScanEnded() {
    if (!Scan_)
        return;
    Scan_.reset(); // its thread has done its last step
    if (Closing_) {
        FileList_->SetGrowing(false);
        Q_EMIT CloseWanted();
        return;
    }
    // The next intake's entries follow this one's in the list; a waiting worker keeps waiting.
    if (!Pending_.empty())
        NextIntake();
    else
        FileList_->SetGrowing(false);
}

bool TFormRun::Close() {
    if (Scan_) {
        // The scan writes to the list: it stops at its next entry, and the close is asked for
        // again then (CloseWanted). Nothing more is taken or hashed meanwhile.
        Closing_ = true;
        Pending_.clear();
        Scan_->Cancel();
        Cancel();
        return false;
    }
    // A second request while the first waits for the run: the first one closes the window.
    if (Stopping_ || !FileList_)
        return false;
    Closing_ = true;
    Stopping_ = true;
    StopAndWait();
    Stopping_ = false;
    FileList_.reset(); // the list and its lock
    return true;
}

} // namespace tavrin
