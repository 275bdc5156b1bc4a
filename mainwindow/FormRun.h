#pragma once
// The window's runs: the work list, the active run's task and sink, and the intakes that fill the
// list. It knows no widget; the window starts runs, shows their steps and hears their end through
// the signals below.

#include "hashrun/HashRun.h"
#include "hashrun/Intake.h"
#include "mainwindow/FormSink.h"

#include <QObject>
#include <QStringList>

#include <deque>
#include <memory>

class QThreadPool;

namespace tavrin {

class TFormRun final : public QObject {
    Q_OBJECT
public:
    explicit TFormRun(QThreadPool* pool, QObject* parent = nullptr);
    ~TFormRun() override;

    // The work list; null once it is released.
    TWorkList* WorkList() const { return FileList_.get(); }
    bool IsRunning() const { return HashTask != nullptr; }

    // Starts a run over the work list (idle only); with `companions`, the checksum files beside
    // each file are looked for and their verdicts follow its digests.
    // Their signatures are checked with `keys`.
    void Start(const TReportOptions& options, bool companions, const TSignatureKeys& keys = {});
    // Cancels the active run; it ends at its next block.
    void Cancel();
    // For a window that goes: no intake is taken any more, a scan is stopped, and the active run
    // is cancelled while events are served until it has ended.
    void StopAndWait();

    // How paths came in: a drop, another process, the open dialog or the command line.
    enum class TIntakeKind { Drop, Message, Browse, CommandLine };
    // Adds the paths to the list, folders expanded by a scan off the window's thread; while idle
    // the list is emptied first and a run is asked for (StartWanted), which hashes the entries as
    // the scan finds them. An intake that arrives during another one's scan waits for it, so its
    // entries follow; none is lost.
    void Intake(TIntakeKind kind, const QStringList& paths);
    bool IsScanning() const { return Scan_ != nullptr; }
    // Bytes read by the active or last run, and the sizes of the files listed.
    std::int64_t BytesDone() const { return Sink_.BytesRead(); }
    std::int64_t BytesListed() const { return FileList_ ? FileList_->Bytes() : 0; }

    // The window is closing: no intake is taken any more. During a scan the scan is cancelled and
    // the close waits for its end (false; CloseWanted then), else the active run is stopped and
    // the list released (true).
    bool Close();

Q_SIGNALS:
    // A batch of the run's steps (TFormSink::Batch).
    void Batch(const TReportLineBuffer& lines, std::size_t from, std::size_t to, int caption,
               const std::vector<std::int64_t>& positions);
    // An intake found no run: the window prepares itself and calls Start.
    void StartWanted();
    // An intake of this kind was taken.
    void Taken(TFormRun::TIntakeKind kind);
    // The run ended.
    void Ended();
    // A close asked for during a scan can take place now.
    void CloseWanted();
    // A scan handed entries to the list.
    void ListGrew();

private:
    struct TIntake {
        TIntakeKind Kind;
        QStringList Paths;
    };
    void NextIntake();
    void ScanEnded();
    bool EndOfRun(const TRunState& run, bool mayContinue);

    // The runs' own threads, at the window's priority, unless a pool is given.
    std::unique_ptr<QThreadPool> OwnPool_;
    QThreadPool* Pool_;
    std::unique_ptr<TWorkList> FileList_;
    TFormSink Sink_;
    std::shared_ptr<THashTask> HashTask;
    std::deque<TIntake> Pending_;
    std::unique_ptr<TIntakeScan> Scan_; // the intake being scanned
    bool Closing_ = false;              // no intake is taken any more
    bool Stopping_ = false;             // a close waits for the run's end
};

} // namespace tavrin
