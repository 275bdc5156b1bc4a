#pragma once
// The window's sink of the hash run's UI steps.

#include "hashrun/Companions.h"
#include "hashrun/HashRun.h"
#include "mainwindow/ReportStore.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace tavrin {

// Hands the UI steps to the window's thread, in order. A blocking hand-over per step costs a
// thread round trip and a repaint each, which on thousands of small files would make the window
// many times slower than the work itself; so steps are queued and performed in batches. The
// window takes a batch whole and performs it while the worker goes on filling the next one; the
// worker waits only where waiting matters: between the blocks of a file, until the last block's
// step is shown (so a Stop made on seeing it is seen at the next block, as before; the worker
// hashes that block meanwhile), when a full batch is still waiting to be taken (so the worker
// never runs far ahead of the window), and at the end of the run.
class TFormSink final : public QObject, public THashRunSink {
    Q_OBJECT
public:
    TFormSink() {
        // The queue and its spare keep their memory from batch to batch: fresh memory is paid for
        // page by page, and on a tree of small files that would be a batch's worth each time.
        Queue_.reserve(MaxQueued);
        Held_.reserve(MaxQueued);
        QueueLines_.Reserve(LineRoomBytes, LineRoom);
        HeldLines_.Reserve(LineRoomBytes, LineRoom);
        // One timer for both the gathering delay and the early take of a half-full queue: with a
        // timer each, both could fall due in one pass of the event loop and two batches be
        // performed back to back, holding the window twice as long.
        DrainTimer_.setSingleShot(true);
        DrainTimer_.setTimerType(Qt::PreciseTimer);
        connect(&DrainTimer_, &QTimer::timeout, this, [this] { Drain(); });
    }

Q_SIGNALS:
    // A batch of steps on the UI thread, in order: the report's lines `from` to `to` (not
    // included) of `lines`, encoded by the worker as the report keeps them, the last caption's
    // index (-1: none) and every bar position.
    void Batch(const TReportLineBuffer& lines, std::size_t from, std::size_t to, int caption,
               const std::vector<std::int64_t>& positions);

public:
    // The options of the run about to start; set on the UI thread before its worker starts.
    void SetOptions(const TReportOptions& options) { Options_ = options; }
    // Whether the run about to start looks for checksum files beside each file, and the keys their
    // signatures are checked with; a fresh look per run.
    void SetCompanions(bool companions, TWorkList& work, const TSignatureKeys& keys) {
        CompanionsStopped_.store(false, std::memory_order_relaxed);
        Companions_ = companions ? std::make_unique<TCompanionFinder>(
                                       work, keys,
                                       [this] { return CompanionsStopped_.load(std::memory_order_relaxed); })
                                 : nullptr;
        CompanionFailures_ = 0;
        Unproven_.clear();
    }
    // The run was stopped: a signature check under way ends (any thread).
    void StopCompanions() { CompanionsStopped_.store(true, std::memory_order_relaxed); }
    // The run ends (UI thread, the worker waiting): when checksum files beside the files said
    // that some did not match, a line counts them; a list's signature that proves nothing is said
    // again after it, once per list, as a check repeats it after its summary.
    void EndRun() {
        QStringList texts;
        if (CompanionFailures_ > 0)
            texts.append(CompanionFailuresText(CompanionFailures_));
        texts.append(Unproven_);
        CompanionFailures_ = 0;
        Unproven_.clear();
        if (texts.isEmpty())
            return;
        TReportLineBuffer lines;
        for (const QString& text : texts)
            lines.AddText(text, true);
        Q_EMIT Batch(lines, 0, lines.LineCount(), -1, {});
    }

    // The texts are worded and encoded as the report keeps them here, on the worker's thread:
    // the window only appends their bytes.
    void SynchronizeHeader(const TFileOutcome& file) override {
        Lines_.Clear();
        Lines_.AddText(HeaderText(file, Options_));
        PostLines();
    }
    void SynchronizeOutcome(const TFileOutcome& outcome) override {
        Lines_.Clear();
        if (outcome.Kind != TFileOutcome::Hashed) {
            const QString text = OutcomeText(outcome, Options_);
            if (!text.isEmpty()) {
                Lines_.AddText(text);
                PostLines();
            }
            return;
        }
        const std::vector<TCompanionVerdict> verdicts =
            Companions_ ? Companions_->Verdicts(outcome) : std::vector<TCompanionVerdict>();
        if (verdicts.empty()) {
            AddDigestLines(outcome);
            PostLines();
            return;
        }
        // The verdicts of the checksum files beside it follow its digests, a line each, those
        // that differ set apart, and a list's signature unless it is good and trusted; then the
        // empty line that ends the file's block.
        QString text = OutcomeText(outcome, Options_);
        if (text.endsWith(QLatin1StringView("\r\n"))) {
            text.chop(2);
            Lines_.AddText(text, false, true);
        }
        for (const TCompanionVerdict& verdict : verdicts) {
            QString line = CompanionText({verdict});
            line.chop(2); // its line end
            const bool differs = verdict.Kind == TCompanionVerdict::Differs;
            CompanionFailures_ += differs ? 1 : 0;
            const bool unproven = verdict.Kind == TCompanionVerdict::Signature && !verdict.Proven;
            if (unproven && verdict.First && Unproven_.size() < MaxUnproven)
                Unproven_.append(line);
            Lines_.AddText(line, differs || unproven);
        }
        Lines_.AddText({});
        PostLines();
    }
    void SynchronizeProBarTxt(std::int32_t index) override { Post({TStep::Caption, index}); }
    void FileFailureProgressStep(const TRunState& run) override {
        BytesDone_.store(BytesDone(run), std::memory_order_relaxed);
        Post({TStep::Bar, RoundPosition(FileFailureFormula(run))});
    }
    void BlockProgressStep(const TRunState& run) override {
        BytesDone_.store(BytesDone(run), std::memory_order_relaxed);
        Post({TStep::Bar, RoundPosition(BlockFormula(run))});
        // More of the file to come: shown at once, not after the delay, as the worker will ask.
        if (run.BytesRead >= HASH_BLOCK_SIZE)
            QMetaObject::invokeMethod(
                this, [this] { Drain(); }, Qt::QueuedConnection);
    }
    void BlockStepShown() override {
        std::unique_lock lock(Mutex_);
        Shown_.wait(lock, [this] { return Performed_ == Posted_; });
    }
    bool EndOfRunStep(const TRunState& run, bool mayContinue) override {
        // What is queued is shown first, in the window's slices, at once rather than after the
        // gathering delay: the run waits for it. Then the end, in one step.
        QMetaObject::invokeMethod(
            this, [this] { Drain(); }, Qt::QueuedConnection);
        BlockStepShown();
        bool ended = true;
        QMetaObject::invokeMethod(
            this,
            [&] {
                Drain();
                ended = EndOfRun(run, mayContinue);
            },
            Qt::BlockingQueuedConnection);
        return ended;
    }

    // The bytes the run has read by its latest progress step, for the caption: read when a batch
    // is shown, so no step of its own reaches the window. Reset before each run.
    std::int64_t BytesRead() const { return BytesDone_.load(std::memory_order_relaxed); }
    void ResetBytesRead() { BytesDone_.store(0, std::memory_order_relaxed); }

    // The end-of-run step, on the UI thread: false when paths arrived late and the run goes on.
    std::function<bool(const TRunState& run, bool mayContinue)> EndOfRun;

    // Performs the queued steps in order (UI thread), a slice at a time: a slice ends once it
    // has held the window for SliceMs, and the next one follows when the window has served what
    // came meanwhile. So a batch holds the window for a slice, however large it is.
    void Drain() {
        DrainTimer_.stop();
        // Called again from within a slice (an event loop run by a step's listener): the slice
        // under way holds the batch; the next Drain goes on after it.
        if (Draining_) {
            DrainTimer_.start(0);
            return;
        }
        Draining_ = true;
        QElapsedTimer slice;
        slice.start();
        bool more = false;
        do {
            if (Held_.empty()) {
                {
                    std::lock_guard lock(Mutex_);
                    Held_.swap(Queue_);
                    HeldLines_.Clear();
                    HeldLines_.Swap(QueueLines_);
                    DrainPosted_ = false;
                }
                Taken_.notify_one();
                if (Held_.empty())
                    break;
            }
            const std::size_t end = std::min(Held_.size(), Next_ + SliceSteps);
            PerformSteps(std::span(Held_).subspan(Next_, end - Next_));
            const std::size_t performed = end - Next_;
            Next_ = end;
            if (Next_ == Held_.size()) {
                Held_.clear(); // the lines are in the report; only the room is kept
                Next_ = NextLine_ = 0;
            }
            {
                std::lock_guard lock(Mutex_);
                Performed_ += performed;
                more = !Held_.empty() || !Queue_.empty();
            }
            Shown_.notify_one();
        } while (more && slice.elapsed() < SliceMs);
        Draining_ = false;
        if (more)
            DrainTimer_.start(0);
    }

private:
    struct TStep {
        enum TKind { Result, Caption, Bar } Kind;
        // A result's count of lines; a caption's index or a bar's position.
        std::int64_t Value;
    };

    void PerformSteps(std::span<const TStep> steps) {
        // All lines of the batch go to the view in one append, then the caption and the bar
        // positions follow; the window paints once for the whole batch, so the order within it
        // cannot be seen, and of the captions only the last one can.
        Positions_.clear();
        const std::size_t from = NextLine_;
        int caption = -1;
        for (const TStep& step : steps) {
            if (step.Kind == TStep::Result)
                NextLine_ += static_cast<std::size_t>(step.Value);
            else if (step.Kind == TStep::Caption)
                caption = static_cast<int>(step.Value);
            else
                Positions_.push_back(step.Value);
        }
        Q_EMIT Batch(HeldLines_, from, NextLine_, caption, Positions_);
    }

    // The digest lines of a hashed file as OutcomeText words them, each digest kept as its bytes
    // (not written out and read back), then the empty line its last line end leaves.
    void AddDigestLines(const TFileOutcome& outcome) {
        bool any = false;
        for (int a = 0; a < AlgorithmCount; ++a)
            if (Options_.Calc[static_cast<std::size_t>(a)]) {
                Lines_.AddDigest(a, outcome.Digests[static_cast<std::size_t>(a)], Options_.Upcase);
                any = true;
            }
        if (Options_.CalcTime) {
            QString time;
            AppendTimeLine(time, outcome.ElapsedMs, outcome.Size);
            time.chop(2); // its line end, the empty line below
            Lines_.AddText(time);
            any = true;
        }
        if (any)
            Lines_.AddText({});
        else
            Lines_.AddText(OutcomeText(outcome, Options_), false, true);
    }

    // About three thousand small files' steps, a megabyte or two of text: the window takes them
    // in batches of a good size, and the worker stays a batch or so ahead of what it shows.
    static constexpr std::size_t MaxQueued = 16384;
    // Room for the lines of a full queue of small files' steps, kept from batch to batch.
    static constexpr std::size_t LineRoom = 32768, LineRoomBytes = 1 << 20;
    static constexpr int DrainDelayMs = 25;
    // A slice: steps shown in one append, and how long slices may follow each other before the
    // window serves its other events (well within a frame). A whole batch makes one slice: its
    // lines come encoded, so a step costs the window no more than a copy of its bytes, and each
    // append costs a layout of the view's end and a repaint of the bar.
    static constexpr std::size_t SliceSteps = MaxQueued;
    static constexpr qint64 SliceMs = 6;

    // The lines the worker encoded (Lines_) as one step.
    void PostLines() { Post({TStep::Result, static_cast<std::int64_t>(Lines_.LineCount())}, &Lines_); }

    void Post(TStep step, const TReportLineBuffer* lines = nullptr) {
        std::unique_lock lock(Mutex_);
        // A full batch the window has not taken yet: wait for it to be taken, not performed, so
        // the window's work on it overlaps the worker's on the next.
        Taken_.wait(lock, [this] { return Queue_.size() < MaxQueued; });
        Queue_.push_back(step);
        if (lines)
            QueueLines_.Append(*lines);
        ++Posted_;
        if (!DrainPosted_) {
            DrainPosted_ = true;
            lock.unlock();
            // A short delay gathers many steps into one batch and one repaint.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // A slice still to follow comes first.
                    if (!DrainTimer_.isActive() || DrainTimer_.remainingTime() > DrainDelayMs)
                        DrainTimer_.start(DrainDelayMs);
                },
                Qt::QueuedConnection);
        } else if (Queue_.size() == MaxQueued / 2) {
            // Steps come faster than the delay: the batch is taken next, before the worker must
            // wait. By a timer, not a posted call: while posted events keep coming, Qt holds
            // the window's timers back.
            lock.unlock();
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!DrainTimer_.isActive() || DrainTimer_.remainingTime() > 1)
                        DrainTimer_.start(1);
                },
                Qt::QueuedConnection);
        }
    }

    TReportOptions Options_;
    std::unique_ptr<TCompanionFinder> Companions_; // worker's thread during a run
    std::atomic<bool> CompanionsStopped_{false};
    TReportLineBuffer Lines_;            // a step's lines, encoded (worker's thread)
    std::int64_t CompanionFailures_ = 0; // in this run (worker's thread, then UI thread)
    static constexpr qsizetype MaxUnproven = 100;
    QStringList Unproven_;                // unproven signatures' lines, once per list (likewise)
    std::vector<std::int64_t> Positions_; // a batch's bar positions (UI thread)
    std::mutex Mutex_;
    std::condition_variable Taken_; // a batch was taken
    std::condition_variable Shown_; // a batch was performed
    std::vector<TStep> Queue_;
    TReportLineBuffer QueueLines_;             // the queued steps' lines
    std::vector<TStep> Held_;                  // the batch being shown, and its room after (UI thread)
    TReportLineBuffer HeldLines_;              // its lines (UI thread)
    std::size_t Next_ = 0, NextLine_ = 0;      // its next step and line to show (UI thread)
    bool Draining_ = false;                    // a slice is under way (UI thread)
    std::uint64_t Posted_ = 0, Performed_ = 0; // steps, over the sink's life
    bool DrainPosted_ = false;
    std::atomic<std::int64_t> BytesDone_{0};
    QTimer DrainTimer_; // the next Drain (UI thread)
};

} // namespace tavrin
