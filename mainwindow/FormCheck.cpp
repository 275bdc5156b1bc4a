#include "mainwindow/FormCheck.h"

#include "verify/CheckText.h"
#include "verify/Verifier.h"

#include <utility>

namespace tavrin {

// On the verifier's threads: words each finding and queues it for the window.
class TFormCheck::TSink final : public TVerifySink, public TLineQueue {
public:
    TSink(TFormCheck* owner, const QStringList& lists)
        : TLineQueue(owner, [owner] { owner->Drain(); }), Lists_(lists) {}

    void Verdict(const TVerdict& verdict) override {
        const bool failed = verdict.Kind != TVerdict::Matched;
        QString text = CheckVerdictText(verdict);
        auto lock = Lock();
        if (!Flush(lock) || !Room(lock))
            return;
        if (verdict.List != List_) {
            List_ = verdict.List;
            Append(lock, CheckListHeader(Lists_.at(verdict.List)), false);
        }
        if (failed && Repeated_.size() < MaxRepeated)
            Repeated_.append(text);
        Append(lock, std::move(text), failed);
        Post(lock);
    }
    // Below the list's header, before its entries are hashed, so that a bad signature is seen
    // first; held until the verifier turns to something else, as a list that holds no entry
    // leaves the report as it was.
    void Signature(int list, const TSignatureVerdict& verdict) override {
        QString text = SignatureVerdictText(verdict);
        auto lock = Lock();
        if (!Flush(lock))
            return;
        Pending_ = list;
        PendingText_ = std::move(text);
        PendingKind_ = verdict.Kind;
    }
    void ListUnreadable(int list, int error) override { Problem(list, error); }
    void ListEmpty(int list) override {
        {
            auto lock = Lock();
            if (Pending_ == list)
                Pending_ = -1;
        }
        Problem(list, 0);
    }
    void Malformed(int, int) override {} // counted in the summary
    void ListTooLong(int) override {}    // said by the summary
    void Progress(long long done, long long total, int percent) override {
        auto lock = Lock();
        if (!Flush(lock))
            return;
        SetProgress(lock, QStringLiteral("%1/%2").arg(done).arg(total), percent);
        Post(lock);
    }

    // The end: the summary and the failures again, so that they are seen first in a long list.
    void Close(const TVerifyCounts& counts) {
        auto lock = Lock();
        Flush(lock);
        const long long failed = counts.Mismatched + counts.Unreadable + counts.Missing + SignatureFailures_;
        // Nothing was checked: only the messages, the report is left as it was.
        if (List_ >= 0 || counts.Matched + failed > 0) {
            Append(lock, CheckSummaryText(counts), !Repeated_.isEmpty());
            if (!Repeated_.isEmpty()) {
                Append(lock, CheckFailuresHeader(), false);
                for (QString& text : Repeated_)
                    Append(lock, std::move(text), true);
                if (failed > Repeated_.size())
                    Append(lock, QStringLiteral("…"), false);
                Repeated_.clear();
            }
        }
        Finish(lock);
        Post(lock);
    }

private:
    // The signature held back, with its list's header; set apart unless the list is proven
    // authentic. A bad signature leads the failures repeated at the end: it says the verdicts
    // themselves are not to be trusted. Waits for room like a verdict; false once stopped.
    bool Flush(TLock& lock) {
        if (Pending_ < 0)
            return true;
        if (!Room(lock))
            return false;
        List_ = std::exchange(Pending_, -1);
        Append(lock, CheckListHeader(Lists_.at(List_)), false);
        const bool failed = PendingKind_ != TSignatureVerdict::Trusted;
        if (failed) {
            ++SignatureFailures_;
            if (PendingKind_ == TSignatureVerdict::Bad)
                Repeated_.insert(BadSignatures_++, PendingText_);
            else if (Repeated_.size() < MaxRepeated)
                Repeated_.append(PendingText_);
        }
        Append(lock, std::move(PendingText_), failed);
        Post(lock);
        return true;
    }
    void Problem(int list, int error) {
        auto lock = Lock();
        AddProblem(lock, CheckListProblem(Lists_.at(list), error));
    }

    const QStringList Lists_;
    QStringList Repeated_;
    int List_ = -1;
    int Pending_ = -1; // the list whose signature is held back
    QString PendingText_;
    TSignatureVerdict::TKind PendingKind_ = TSignatureVerdict::NoSignature;
    long long SignatureFailures_ = 0;
    qsizetype BadSignatures_ = 0;
};

TFormCheck::TFormCheck(QObject* parent) : QObject(parent) {}

TFormCheck::~TFormCheck() = default;

void TFormCheck::Start(const QStringList& checksumFiles, const TSignatureKeys& keys) {
    Job_.Start(std::make_unique<TSink>(this, checksumFiles),
               [checksumFiles, keys](TSink& sink, TVerifyTask& task) {
                   TVerifyOptions options;
                   // A pipe or a device picked by mistake would wait for data for ever.
                   options.RegularListsOnly = true;
                   options.Keys = keys;
                   sink.Close(Verify(checksumFiles, options, sink, task));
               });
}

void TFormCheck::Cancel() {
    Job_.Cancel();
}

void TFormCheck::StopAndWait() {
    Job_.StopAndWait();
}

void TFormCheck::Drain() {
    Job_.Drain([this](const QStringList& lines, const QList<qsizetype>& marked, const QString& caption,
                      int percent) { Q_EMIT Batch(lines, marked, caption, percent); },
               [this](const QStringList& problems) { Q_EMIT Ended(problems); });
}

} // namespace tavrin
