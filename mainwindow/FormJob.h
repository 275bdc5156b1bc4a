#pragma once
// What the window's check and audit share: the job on a thread of its own, a task to cancel it,
// and the lines it words queued for the window's thread, which takes them whole in batches. The
// queue is bounded: a job far ahead of the window waits for room until it is stopped.

#include "verify/Verifier.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace tavrin {

// The lines, the progress and the problems a job hands to the window. A job's sink derives from
// it and queues under Lock; the window's thread calls Take.
class TLineQueue {
public:
    using TLock = std::unique_lock<std::mutex>;
    // Lines waiting for the window, at most: then the job waits.
    static constexpr qsizetype MaxQueued = 8192;

    // `drain` is called on `owner`'s thread after anything was queued.
    TLineQueue(QObject* owner, std::function<void()> drain) : Owner_(owner), Drain_(std::move(drain)) {}
    virtual ~TLineQueue() = default;

    // On the window's thread: what is queued, taken whole; true once the job has ended, when the
    // problems come too.
    bool Take(QStringList& lines, QList<qsizetype>& marked, QString& caption, int& percent,
              QStringList& problems) {
        std::lock_guard lock(M_);
        lines.swap(Lines_);
        marked.swap(Marked_);
        caption.swap(Caption_);
        percent = std::exchange(Percent_, -1);
        if (Done_)
            problems.swap(Problems_);
        Posted_ = false;
        Room_.notify_all();
        return Done_;
    }
    // The window no longer takes anything: a job waiting for room goes on, queueing nothing.
    void Stop() {
        std::lock_guard lock(M_);
        Stopped_ = true;
        Room_.notify_all();
    }

protected:
    TLock Lock() { return TLock(M_); }
    // Waits while the window is a full queue behind; false once stopped.
    bool Room(TLock& lock) {
        Room_.wait(lock, [this] { return Stopped_ || Lines_.size() < MaxQueued; });
        return !Stopped_;
    }
    void Append(TLock&, QString line, bool marked) {
        if (marked)
            Marked_.append(Lines_.size());
        Lines_.append(std::move(line));
    }
    void SetProgress(TLock&, QString caption, int percent) {
        Caption_ = std::move(caption);
        Percent_ = percent;
    }
    void AddProblem(TLock&, QString problem) { Problems_.append(std::move(problem)); }
    // The job's last lines are queued (past the bound if need be: nothing waits any more).
    void Finish(TLock&) { Done_ = true; }
    void Post(TLock&) {
        if (std::exchange(Posted_, true))
            return;
        QMetaObject::invokeMethod(Owner_, Drain_, Qt::QueuedConnection);
    }

private:
    QObject* const Owner_;
    const std::function<void()> Drain_;
    std::mutex M_;
    std::condition_variable Room_;
    QStringList Lines_, Problems_;
    QList<qsizetype> Marked_;
    QString Caption_;
    int Percent_ = -1;
    bool Posted_ = false, Done_ = false, Stopped_ = false;
};

// The job's thread and its sink (a TLineQueue), from Start to the window's last Drain.
template <typename TSink> class TFormJob {
public:
    TFormJob() = default;
    TFormJob(const TFormJob&) = delete;
    TFormJob& operator=(const TFormJob&) = delete;
    ~TFormJob() { StopAndWait(); }

    bool IsRunning() const { return Thread_.joinable(); }
    // Runs `job(sink, task)` on a thread of its own (idle only).
    template <typename TJob> void Start(std::unique_ptr<TSink> sink, TJob job) {
        if (IsRunning())
            return;
        Task_ = std::make_shared<TVerifyTask>();
        Sink_ = std::move(sink);
        Thread_ =
            std::thread([job = std::move(job), task = Task_, sink = Sink_.get()] { job(*sink, *task); });
    }
    // Stops the job at the next block of the file being read; its end is drained as any.
    void Cancel() {
        if (Task_)
            Task_->Cancel();
    }
    // Stops the job and waits for its thread: nothing more is drained.
    void StopAndWait() {
        if (!IsRunning())
            return;
        Task_->Cancel();
        Sink_->Stop();
        Thread_.join();
        Sink_.reset();
        Task_.reset();
    }
    // On the window's thread: hands what is queued to `batch(lines, marked, caption, percent)`,
    // and once the job has ended, its problems to `ended`.
    template <typename TBatch, typename TEnded> void Drain(const TBatch& batch, const TEnded& ended) {
        if (!Sink_)
            return; // stopped: what was queued is dropped
        QStringList lines, problems;
        QList<qsizetype> marked;
        QString caption;
        int percent = -1;
        const bool done = Sink_->Take(lines, marked, caption, percent, problems);
        if (!lines.isEmpty() || !caption.isEmpty() || percent >= 0)
            batch(lines, marked, caption, percent);
        if (done) {
            Thread_.join();
            Sink_.reset();
            Task_.reset();
            ended(problems);
        }
    }

private:
    std::thread Thread_;
    std::shared_ptr<TVerifyTask> Task_;
    std::unique_ptr<TSink> Sink_;
};

} // namespace tavrin
