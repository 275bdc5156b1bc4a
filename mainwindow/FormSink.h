#pragma once
// The window's sink of the hash run's UI steps.

#include "FormOrvel.h"

#include <QTimer>

#include <mutex>
#include <vector>

namespace tavrin {

// Hands the UI steps to the window's thread, in order. A blocking hand-over per step costs a
// thread round trip and a repaint each, which on thousands of small files would make the window
// many times slower than the work itself; so steps are queued and performed in batches, and the
// worker waits only where waiting matters: after a block with more of its file to come (so a
// Stop is seen at the next block, as before), when the queue grows long (so the worker never runs
// far ahead of the window), and at the end of the run.
class TFormSink final : public THashRunSink {
public:
    explicit TFormSink(TFormOrvel& form) : Form_(form) {}

    void SynchronizeResult(const QString& result) override { Post({TStep::Result, 0, result}); }
    void SynchronizeProBarTxt(std::int32_t index) override { Post({TStep::Caption, index, {}}); }
    void FileFailureProgressStep(const TRunState& run) override {
        Post({TStep::Bar, RoundPosition(FileFailureFormula(run)), {}});
    }
    void BlockProgressStep(const TRunState& run) override {
        Post({TStep::Bar, RoundPosition(BlockFormula(run)), {}});
        if (run.BytesRead >= HASH_BLOCK_SIZE)
            Flush();
    }
    bool EndOfRunStep(const TRunState& run, bool mayContinue) override {
        bool ended = true;
        QMetaObject::invokeMethod(
            &Form_,
            [&] {
                Drain();
                ended = Form_.EndOfRun(run, mayContinue);
            },
            Qt::BlockingQueuedConnection);
        return ended;
    }

    // Performs every queued step, in order (UI thread).
    void Drain() {
        std::vector<TStep> steps;
        {
            std::lock_guard lock(Mutex_);
            steps.swap(Queue_);
            DrainPosted_ = false;
        }
        // All texts of the batch go to the view in one append (paragraph by paragraph, as one by
        // one would), then the captions and bar positions follow in their order; the window
        // paints once for the whole batch, so the order within it cannot be seen.
        QStringList texts;
        for (const TStep& step : steps)
            if (step.Kind == TStep::Result)
                texts.append(step.Text);
        if (!texts.isEmpty())
            Form_.SynchronizeResult(texts.join(QChar::ParagraphSeparator));
        for (const TStep& step : steps) {
            if (step.Kind == TStep::Caption)
                Form_.SynchronizeProBarTxt(static_cast<std::int32_t>(step.Value));
            else if (step.Kind == TStep::Bar)
                Form_.ProgressStep(step.Value);
        }
    }

private:
    struct TStep {
        enum TKind { Result, Caption, Bar } Kind;
        std::int64_t Value;
        QString Text;
    };
    static constexpr std::size_t MaxQueued = 1024;
    static constexpr int DrainDelayMs = 25;

    void Post(TStep step) {
        bool post = false, full = false;
        {
            std::lock_guard lock(Mutex_);
            Queue_.push_back(std::move(step));
            post = !DrainPosted_;
            DrainPosted_ = true;
            full = Queue_.size() >= MaxQueued;
        }
        if (full) {
            Flush();
        } else if (post) {
            // A short delay gathers many steps into one batch and one repaint.
            QMetaObject::invokeMethod(
                &Form_, [this] { QTimer::singleShot(DrainDelayMs, &Form_, [this] { Drain(); }); },
                Qt::QueuedConnection);
        }
    }
    void Flush() {
        QMetaObject::invokeMethod(
            &Form_, [this] { Drain(); }, Qt::BlockingQueuedConnection);
    }

    TFormOrvel& Form_;
    std::mutex Mutex_;
    std::vector<TStep> Queue_;
    bool DrainPosted_ = false;
};

} // namespace tavrin
