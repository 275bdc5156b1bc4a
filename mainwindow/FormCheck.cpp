#include "mainwindow/FormCheck.h"

#include "verify/CheckText.h"
#include "verify/Verifier.h"

#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace tavrin {

// On the verifier's threads: words each finding and queues it for the window.
class TFormCheck::TSink final : public TVerifySink {
public:
    TSink(TFormCheck* owner, const QStringList& lists) : Owner_(owner), Lists_(lists) {}

    void Verdict(const TVerdict& verdict) override {
        const bool failed = verdict.Kind != TVerdict::Matched;
        QString text = CheckVerdictText(verdict);
        std::unique_lock lock(M_);
        if (!Flush(lock) || !Room(lock))
            return;
        if (verdict.List != List_) {
            List_ = verdict.List;
            Lines_.append(CheckListHeader(Lists_.at(verdict.List)));
        }
        if (failed) {
            Marked_.append(Lines_.size());
            if (Repeated_.size() < MaxRepeated)
                Repeated_.append(text);
        }
        Lines_.append(std::move(text));
        Post(lock);
    }
    // Below the list's header, before its entries are hashed, so that a bad signature is seen
    // first; held until the verifier turns to something else, as a list that holds no entry
    // leaves the report as it was.
    void Signature(int list, const TSignatureVerdict& verdict) override {
        QString text = SignatureVerdictText(verdict);
        std::unique_lock lock(M_);
        if (!Flush(lock))
            return;
        Pending_ = list;
        PendingText_ = std::move(text);
        PendingKind_ = verdict.Kind;
    }
    void ListUnreadable(int list, int error) override { Problem(list, error); }
    void ListEmpty(int list) override {
        {
            std::lock_guard lock(M_);
            if (Pending_ == list)
                Pending_ = -1;
        }
        Problem(list, 0);
    }
    void Malformed(int, int) override {} // counted in the summary
    void ListTooLong(int) override {}    // said by the summary
    void Progress(long long done, long long total, int percent) override {
        std::unique_lock lock(M_);
        if (!Flush(lock))
            return;
        Caption_ = QStringLiteral("%1/%2").arg(done).arg(total);
        Percent_ = percent;
        Post(lock);
    }

    // The end: the summary and the failures again, so that they are seen first in a long list.
    void Close(const TVerifyCounts& counts) {
        std::unique_lock lock(M_);
        Flush(lock);
        const long long failed = counts.Mismatched + counts.Unreadable + counts.Missing + SignatureFailures_;
        // Nothing was checked: only the messages, the report is left as it was.
        if (List_ >= 0 || counts.Matched + failed > 0) {
            if (!Repeated_.isEmpty())
                Marked_.append(Lines_.size());
            Lines_.append(CheckSummaryText(counts));
            if (!Repeated_.isEmpty()) {
                Lines_.append(CheckFailuresHeader());
                for (QString& text : Repeated_) {
                    Marked_.append(Lines_.size());
                    Lines_.append(std::move(text));
                }
                if (failed > Repeated_.size())
                    Lines_.append(QStringLiteral("…"));
                Repeated_.clear();
            }
        }
        Done_ = true;
        Post(lock); // past the queue's bound if need be: nothing waits for room any more
    }

    // On the window's thread: what is queued, taken whole.
    bool Take(QStringList& lines, QList<qsizetype>& marked, QString& caption, int& percent,
              QStringList& problems) {
        std::lock_guard lock(M_);
        lines.swap(Lines_);
        marked.swap(Marked_);
        caption.swap(Caption_);
        percent = Percent_;
        Percent_ = -1;
        if (Done_)
            problems.swap(Problems_);
        Posted_ = false;
        Room_.notify_all();
        return Done_;
    }

    void Stop() {
        std::lock_guard lock(M_);
        Stopped_ = true;
        Room_.notify_all();
    }

private:
    // The signature held back, with its list's header; set apart unless the list is proven
    // authentic. A bad signature leads the failures repeated at the end: it says the verdicts
    // themselves are not to be trusted. Waits for room like a verdict; false once stopped.
    bool Flush(std::unique_lock<std::mutex>& lock) {
        if (Pending_ < 0)
            return true;
        if (!Room(lock))
            return false;
        List_ = std::exchange(Pending_, -1);
        Lines_.append(CheckListHeader(Lists_.at(List_)));
        if (PendingKind_ != TSignatureVerdict::Trusted) {
            Marked_.append(Lines_.size());
            ++SignatureFailures_;
            if (PendingKind_ == TSignatureVerdict::Bad)
                Repeated_.insert(BadSignatures_++, PendingText_);
            else if (Repeated_.size() < MaxRepeated)
                Repeated_.append(PendingText_);
        }
        Lines_.append(std::move(PendingText_));
        Post(lock);
        return true;
    }
    void Problem(int list, int error) {
        std::unique_lock lock(M_);
        Problems_.append(CheckListProblem(Lists_.at(list), error));
    }
    // Waits while the window is a full queue behind; false once the check is stopped.
    bool Room(std::unique_lock<std::mutex>& lock) {
        Room_.wait(lock, [this] { return Stopped_ || Lines_.size() < MaxQueued; });
        return !Stopped_;
    }
    void Post(std::unique_lock<std::mutex>&) {
        if (Posted_)
            return;
        Posted_ = true;
        QMetaObject::invokeMethod(
            Owner_, [o = Owner_] { o->Drain(); }, Qt::QueuedConnection);
    }

    TFormCheck* const Owner_;
    const QStringList Lists_;
    std::mutex M_;
    std::condition_variable Room_;
    QStringList Lines_;
    QList<qsizetype> Marked_;
    QStringList Repeated_;
    QStringList Problems_;
    QString Caption_;
    int Percent_ = -1;
    int List_ = -1;
    int Pending_ = -1; // the list whose signature is held back
    QString PendingText_;
    TSignatureVerdict::TKind PendingKind_ = TSignatureVerdict::NoSignature;
    long long SignatureFailures_ = 0;
    qsizetype BadSignatures_ = 0;
    bool Posted_ = false, Done_ = false, Stopped_ = false;
};

TFormCheck::TFormCheck(QObject* parent) : QObject(parent) {}

TFormCheck::~TFormCheck() {
    StopAndWait();
}

void TFormCheck::Start(const QStringList& checksumFiles, const TSignatureKeys& keys) {
    if (IsRunning())
        return;
    Task_ = std::make_shared<TVerifyTask>();
    Sink_ = std::make_unique<TSink>(this, checksumFiles);
    Thread_ = std::thread([files = checksumFiles, keys, task = Task_, sink = Sink_.get()] {
        TVerifyOptions options;
        // A pipe or a device picked by mistake would wait for data for ever.
        options.RegularListsOnly = true;
        options.Keys = keys;
        sink->Close(Verify(files, options, *sink, *task));
    });
}

void TFormCheck::Cancel() {
    if (Task_)
        Task_->Cancel();
}

void TFormCheck::StopAndWait() {
    if (!IsRunning())
        return;
    Task_->Cancel();
    Sink_->Stop();
    Thread_.join();
    Sink_.reset();
    Task_.reset();
}

void TFormCheck::Drain() {
    if (!Sink_)
        return; // stopped: what was queued is dropped
    QStringList lines, problems;
    QList<qsizetype> marked;
    QString caption;
    int percent = -1;
    const bool done = Sink_->Take(lines, marked, caption, percent, problems);
    if (!lines.isEmpty() || !caption.isEmpty() || percent >= 0)
        Q_EMIT Batch(lines, marked, caption, percent);
    if (done) {
        Thread_.join();
        Sink_.reset();
        Task_.reset();
        Q_EMIT Ended(problems);
    }
}

} // namespace tavrin
