#pragma once
// The window's runs: the work list, the active run's task and sink, and the intakes that fill the
// list. It knows no widget; the window starts runs, shows their steps and hears their end through
// the signals below.

#include "hashrun/HashRun.h"
#include "hashrun/Intake.h"
#include "mainwindow/FormSink.h"
#include "platform/ThreadPriority.h"

#include <QObject>
#include <QStringList>

#include <deque>
#include <memory>

class QThreadPool;

namespace tavrin {

class TFormRun final : public QObject {
    Q_OBJECT
public:
    // How far the runs' threads stand behind the window's: a run keeps both cores busy, and the
    // window's event loop would otherwise wait for a core for tens of milliseconds at a time. At
    // ten levels the window's thread gets nine tenths of a core it shares with a run's thread,
    // enough for the end of a large run, when it needs nearly all of one; at five it would get
    // three quarters and wait up to 24 ms at a time.
    static constexpr int NiceSteps = 10;

    explicit TFormRun(QThreadPool* pool, QObject* parent = nullptr);
    ~TFormRun() override;

    // The work list; null once it is released.
    TWorkList* WorkList() const { return FileList_.get(); }
    bool IsRunning() const { return HashTask != nullptr; }
    // Keeps the runs' threads on the window thread's processor while the result lives (see
    // TBackgroundPool); nothing is moved when the runs use a pool they were given.
    [[nodiscard]] TCoreShare ShareCore() const;

    // Starts a run over the work list (idle only); with `companions`, the checksum files beside
    // each file are looked for and their verdicts follow its digests.
    void Start(const TReportOptions& options, bool companions);
    // Cancels the active run; it ends at its next block.
    void Cancel();
    // Cancels the active run and serves events until it has ended.
    void StopAndWait();

    // How paths came in: a drop, another process, the open dialog or the command line.
    enum class TIntakeKind { Drop, Message, Browse, CommandLine };
    // Adds the paths to the list, folders expanded; while idle the list is emptied first and a
    // run is asked for (StartWanted). An intake that arrives while another one scans a folder
    // waits for it; none is lost.
    void Intake(TIntakeKind kind, const QStringList& paths);

    // The window is closing: no intake is taken any more. During a scan the close waits for its
    // end (false; CloseWanted then), else the active run is stopped and the list released (true).
    bool Close();

Q_SIGNALS:
    // A batch of the run's steps (TFormSink::Batch).
    void Batch(const QStringList& texts, int caption, const std::vector<std::int64_t>& positions,
               const std::vector<TReportDigest>& digests);
    // An intake found no run: the window prepares itself and calls Start.
    void StartWanted();
    // An intake of this kind was taken.
    void Taken(TFormRun::TIntakeKind kind);
    // The run ended.
    void Ended();
    // A close asked for during a scan can take place now.
    void CloseWanted();

private:
    struct TIntake {
        TIntakeKind Kind;
        QStringList Paths;
    };
    void ApplyIntake(const TIntake& intake);
    bool EndOfRun(const TRunState& run, bool mayContinue);

    // The runs' own threads, a little behind the window's thread, so that the window gets a core
    // whenever it has something to show; unless a pool is given.
    std::unique_ptr<TBackgroundPool> OwnPool_;
    QThreadPool* Pool_;
    std::unique_ptr<TWorkList> FileList_;
    TFormSink Sink_;
    std::shared_ptr<THashTask> HashTask;
    std::deque<TIntake> Pending_;
    bool InIntake_ = false;
    bool CloseDeferred_ = false;
    bool Closing_ = false;
};

} // namespace tavrin
