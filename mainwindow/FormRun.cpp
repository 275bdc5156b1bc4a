#include "mainwindow/FormRun.h"

#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <mutex>

namespace tavrin {

namespace {

// How often the window's events are served while a folder is scanned.
constexpr qint64 ScanServeIntervalMs = 10;

} // namespace

TFormRun::TFormRun(QThreadPool* pool, QObject* parent)
    : QObject(parent), OwnPool_(pool ? nullptr : std::make_unique<TBackgroundPool>(NiceSteps)),
      Pool_(pool ? pool : &OwnPool_->Pool()), FileList_(std::make_unique<TWorkList>()) {
    connect(&Sink_, &TFormSink::Batch, this, &TFormRun::Batch);
    Sink_.EndOfRun = [this](const TRunState& run, bool mayContinue) { return EndOfRun(run, mayContinue); };
}

TCoreShare TFormRun::ShareCore() const {
    return OwnPool_ ? OwnPool_->ShareCallersCore() : TCoreShare();
}

TFormRun::~TFormRun() {
    // The worker calls into the sink until its end-of-run step.
    StopAndWait();
}

void TFormRun::Start(const TReportOptions& options, bool companions) {
    if (!FileList_ || HashTask)
        return;
    Sink_.SetOptions(options);
    Sink_.SetCompanions(companions, *FileList_);
    HashTask = StartHashRun(*Pool_, options, *FileList_, Sink_);
}

void TFormRun::Cancel() {
    if (HashTask)
        HashTask->Cancel();
}

void TFormRun::StopAndWait() {
    if (!HashTask)
        return;
    HashTask->Cancel();
    // The worker waits in its UI steps; serving them is what lets the run end.
    while (HashTask)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool TFormRun::EndOfRun(const TRunState& run, bool mayContinue) {
    // Paths that arrived after the worker's last look at the list are hashed by this run too, and
    // so are those of an intake still scanning: the worker waits for the list until the scan is
    // done. Otherwise the intake would start a second run over the whole list.
    if (mayContinue && FileList_ && HashTask && !HashTask->IsCancelled() &&
        (InIntake_ || FileList_->FileList.size() > run.iCount))
        return false;
    HashTask.reset();
    Q_EMIT Ended();
    return true;
}

void TFormRun::Intake(TIntakeKind kind, const QStringList& paths) {
    // Refused once the window is closing: the list is about to go, or is gone.
    if (!FileList_ || Closing_)
        return;
    Pending_.push_back({kind, paths});
    // An intake served inside another one's folder scan waits for it to end; none is lost.
    if (InIntake_)
        return;
    InIntake_ = true;
    while (!Pending_.empty() && !CloseDeferred_) {
        const TIntake next = std::move(Pending_.front());
        Pending_.pop_front();
        ApplyIntake(next);
    }
    Pending_.clear();
    InIntake_ = false;
    if (CloseDeferred_) {
        // A close asked for during the scan takes effect now that the list is no longer in use.
        CloseDeferred_ = false;
        Q_EMIT CloseWanted();
    }
}

void TFormRun::ApplyIntake(const TIntake& intake) {
    const bool idle = !HashTask;
    if (idle)
        FileList_->FileList.clear();
    // A pass of the event loop costs a poll of every event source, more than listing an entry:
    // once per entry it would double the scan of a large tree. The first entry serves at once, so
    // a request already waiting is seen within the scan, then one pass per interval keeps the
    // window answering.
    QElapsedTimer served;
    const TServeEvents serve = [&served] {
        if (served.isValid() && !served.hasExpired(ScanServeIntervalMs))
            return;
        QCoreApplication::processEvents();
        served.start();
    };
    // One rule for every way in: a folder is scanned, anything else is listed as it is, so that
    // a path that cannot be reached is reported by the run.
    AddPaths(*FileList_, intake.Paths, serve);
    // Only an intake that found no run starts one. One that joined a run which was cancelled and
    // ended during the scan leaves its paths in the list, unhashed, like any path that arrives
    // while a cancelled run ends; a new run would hash the whole list again.
    if (idle && !HashTask)
        Q_EMIT StartWanted();
    Q_EMIT Taken(intake.Kind);
}

bool TFormRun::Close() {
    if (InIntake_) {
        // Closing now would free the list under the scan; the intake asks again when done.
        CloseDeferred_ = true;
        return false;
    }
    // A second request while the first waits for the run: the first one closes the window.
    if (Closing_)
        return false;
    Closing_ = true;
    StopAndWait();
    FileList_.reset(); // the list and its lock
    return true;
}

} // namespace tavrin
