#pragma once
// The report's content, kept compactly: lines in chunks of UTF-8 text, and each whole digest line
// ("MD5: <hex>") as its algorithm and bytes, written out in the case chosen when a line is asked
// for. The window owns it; the view reads it; the commands (delete, find, case, copy, save, the
// compare box) work on it. A chunk a search or an export reads is never changed again: edits and
// appends replace it, so those work on the lines as they were, off the window's thread.

#include "hashlib/HashLib.h"
#include "mainwindow/ReportLines.h"
#include "utils/CompanionVerdict.h"

#include <QByteArray>
#include <QList>
#include <QStringConverter>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavrin {

struct TReportWords;

// Lines encoded as the report store keeps them (text in UTF-8, a computed digest line as its
// algorithm and bytes), made on any thread: a run's worker encodes its lines while the window
// shows earlier ones, and the store takes them in bulk.
class TReportLineBuffer {
public:
    TReportLineBuffer();
    // `text` on lines of its own (CR LF, LF or CR end a line inside it), set apart as failures when
    // `failure`; its whole digest lines are the digests a run computed when `computed`.
    void AddText(QStringView text, bool failure = false, bool computed = false);
    // The line "LABEL: hex" of a digest a run computed, in upper case when `upper`.
    void AddDigest(int algorithm, const TDigestValue& digest, bool upper, bool failure = false);
    // Adds `other`'s lines after these.
    void Append(const TReportLineBuffer& other);
    std::size_t LineCount() const { return Ends_.size(); }
    // No lines; the room is kept.
    void Clear();
    // Trades lines and room with `other`.
    void Swap(TReportLineBuffer& other) noexcept {
        Data_.swap(other.Data_);
        Ends_.swap(other.Ends_);
        Kinds_.swap(other.Kinds_);
    }
    void Reserve(std::size_t bytes, std::size_t lines);

private:
    friend class TReportStore;
    void AddLine(QStringView line, bool failure, bool computed);
    void Add(std::string_view bytes, std::uint8_t kind);
    std::size_t Start(std::size_t line) const { return line ? Ends_[line - 1] : 0; }

    std::string Data_;              // the lines' bytes one after the other
    std::vector<std::size_t> Ends_; // where each line's bytes end in Data_
    std::vector<std::uint8_t> Kinds_;
    QStringEncoder Utf8_;
};

class TReportStore final : public TReportLines {
    Q_OBJECT
public:
    explicit TReportStore(QObject* parent = nullptr);
    ~TReportStore() override;

    qsizetype LineCount() const override { return Lines_; }
    QString LineText(qsizetype line) const override;
    TLineMark LineMark(qsizetype line) const override;
    bool IsHint() const override { return Hint_; }

    // The hint before the first run: four empty lines, then `hint`.
    void ShowHint(const QString& hint);
    // Ready for a run's texts: the hint goes.
    void PrepareForRun();
    // Adds texts, each on lines of its own (CR LF, LF or CR end a line inside one), the texts at
    // the indexes of `marked` (ascending) set apart as failures. The whole digest lines of the
    // texts at the indexes of `computed` (ascending) are the digests a run computed: kept as
    // bytes, written in the case chosen, and what the compare box reads. Any other line is text.
    void AppendTexts(const QStringList& texts, const QList<qsizetype>& marked = {},
                     const QList<qsizetype>& computed = {});
    // Adds the lines `from` to `to` (not included) of `lines`.
    void AppendLines(const TReportLineBuffer& lines, std::size_t from, std::size_t to);
    // Empties the report.
    void Clear();
    // Removes the text from `from` up to `to` (not included); the two lines' remains join.
    void Delete(TTextPos from, TTextPos to);
    // Writes every whole digest line in the case asked for (not the hint); later texts keep the
    // case they come in.
    void SetDigestCase(bool upper);
    // The end of the report: after the last line's last character.
    TTextPos End() const;

    // The first match of `wanted`, case ignored, from the report's start: where it starts and
    // ends; false when there is none. On the calling thread.
    bool Find(const QString& wanted, TTextPos& from, TTextPos& to) const;
    // The same on a thread of the store's own; `done` is called on the store's thread with the
    // result, unless the report was edited meanwhile (then the search runs again) or another
    // search was asked for.
    void FindAsync(const QString& wanted, std::function<void(bool found, TTextPos from, TTextPos to)> done);

    // Which file of the report shows `digest` of `algorithm`, by the digests' bytes; `selected` (a
    // bit per algorithm) says which algorithms the window has ticked besides those the report holds.
    TCompareVerdict Compare(int algorithm, const TDigestValue& digest, unsigned selected) const;
    // The same for each algorithm of `candidates` (bit a for algorithm a), in the table's order, on
    // a thread of the store's own, over the report as it is at the call; `done` is called on the
    // store's thread, unless another comparison was asked for meanwhile.
    void CompareAsync(unsigned candidates, const TDigestValue& digest, unsigned selected,
                      std::function<void(const std::vector<TCompareVerdict>&)> done);

    // The text as Copy and Save give it: every line ended by CR LF.
    QString Text() const;
    // The text from `from` to `to` (not included), its lines joined by `lineEnd`.
    QString Text(TTextPos from, TTextPos to, QStringView lineEnd) const;

    // The lines as they are now, for a thread that writes them out: unaffected by later changes.
    class TSnapshot;
    std::shared_ptr<const TSnapshot> Snapshot() const;
    // A snapshot's text from `from` to `to`, as Text(from, to, lineEnd) gave it when it was taken.
    static QString Text(const TSnapshot& snapshot, TTextPos from, TTextPos to, QStringView lineEnd);

    // From how many chunks on a search is shared by two threads; tests lower it.
    static inline std::size_t FindSplitParts = 128;

    // Changes since the report was last empty or reset: an edit, a case change, a clear. Appends
    // do not count.
    std::uint64_t Generation() const { return Generation_; }

private:
    struct TChunk;
    struct TPart {
        std::shared_ptr<TChunk> Chunk;
        qsizetype First = 0;   // the report's line of the chunk's first line
        std::int8_t Case = -1; // 0 lower, 1 upper: the case every digest line of it is written in
    };

    void AddLines(const TReportLineBuffer& lines, std::size_t from, std::size_t to);
    bool IsDigest(qsizetype line) const;
    static TCompareVerdict Verdict(const TSnapshot& snapshot, unsigned algorithms, int algorithm,
                                   const TDigestValue& digest, unsigned selected, const TReportWords& words,
                                   const std::atomic<bool>* stop);
    TChunk& Writable();
    void Renumber(std::size_t from);
    std::size_t PartOf(qsizetype line) const;
    void Reset();
    // Lets go of parts no longer in the report.
    void Discard(std::vector<TPart>&& parts);
    void CancelFind();
    void CancelCompare();

    std::vector<TPart> Parts_;
    qsizetype Lines_ = 0;
    bool Hint_ = false;
    bool SealLast_ = false;   // the last chunk's case was set: new lines go to a new chunk
    unsigned Algorithms_ = 0; // bit a: a digest of algorithm a was computed since the report was empty
    std::uint64_t Generation_ = 0;

    std::thread Finder_;
    std::thread Discarder_;
    std::shared_ptr<std::atomic<bool>> FindCancel_;
    std::uint64_t FindTicket_ = 0;

    std::thread Comparer_;
    std::shared_ptr<std::atomic<bool>> CompareCancel_;
    std::uint64_t CompareTicket_ = 0;
};

// Gathers a snapshot's text (as Text gives it: the whole, or a part of it) on a thread of its own,
// for the clipboard. Destroying it before the end waits for the thread, which stops at once.
class TReportCopy final : public QObject {
    Q_OBJECT
public:
    explicit TReportCopy(std::shared_ptr<const TReportStore::TSnapshot> snapshot, QObject* parent = nullptr);
    TReportCopy(std::shared_ptr<const TReportStore::TSnapshot> snapshot, TTextPos from, TTextPos to,
                QString lineEnd, QObject* parent = nullptr);
    ~TReportCopy() override;
    void Start();

Q_SIGNALS:
    void Finished(const QString& text);

private:
    std::shared_ptr<const TReportStore::TSnapshot> Snapshot_;
    TTextPos From_, To_;
    QString LineEnd_;
    bool Range_ = false;
    std::thread Thread_;
    std::atomic<bool> Abort_{false};
};

// Writes a snapshot of the report to a file on a thread of its own: the locale's encoding, CR LF,
// replacing the file whole or not at all. Destroying it before the end waits for the thread, which
// stops at once and removes its temporary file.
class TReportSave final : public QObject {
    Q_OBJECT
public:
    TReportSave(std::shared_ptr<const TReportStore::TSnapshot> snapshot, const QString& path,
                QObject* parent = nullptr);
    ~TReportSave() override;
    void Start();
    // Stops; the old file stays as it was. Finished follows with `cancelled`.
    void Cancel();

Q_SIGNALS:
    void Progressed(int percent);
    // 0, or an errno value when the save failed.
    void Finished(int error, bool cancelled);

private:
    std::shared_ptr<const TReportStore::TSnapshot> Snapshot_;
    QString Path_;
    std::thread Thread_;
    std::atomic<bool> Abort_{false};
    std::atomic<int> Percent_{0};
    bool Done_ = false;
};

} // namespace tavrin
