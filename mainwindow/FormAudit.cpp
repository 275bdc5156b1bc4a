#include "mainwindow/FormAudit.h"

#include "platform/PathCodec.h"
#include "verify/AuditText.h"

#include <QMetaObject>

#include <mutex>

namespace tavrin {

// On the audit's threads: words each finding and keeps it for the end, when the summary that
// goes before them is known.
class TFormAudit::TSink final : public TAuditSink {
public:
    TSink(TFormAudit* owner, const QString& manifest) : Owner_(owner), Manifest_(manifest) {}

    void Finding(const TAuditFinding& finding) override {
        std::lock_guard lock(M_);
        if (finding.Class != TAuditFinding::Unchanged)
            Marked_.append(Findings_.size());
        Findings_.append(AuditFindingText(finding));
    }
    void ManifestUnreadable(int error) override {
        std::lock_guard lock(M_);
        Problems_.append(AuditManifestProblem(Manifest_, error));
    }
    void Malformed(int) override {}      // counted in the summary
    void Duplicate(int, int) override {} // counted in the summary
    void Progress(long long done, long long total, int percent) override {
        std::lock_guard lock(M_);
        Caption_ = QStringLiteral("%1/%2").arg(done).arg(total);
        Percent_ = percent;
        Post();
    }

    // The end: the header, the summary, then every file in order.
    void Close(const TAuditCounts& counts) {
        std::lock_guard lock(M_);
        if (!counts.BadManifest) {
            Lines_ = {AuditHeader(Manifest_), AuditSummaryText(counts)};
            for (qsizetype& index : Marked_)
                index += Lines_.size();
            Lines_ += std::exchange(Findings_, {});
        } else {
            Marked_.clear();
        }
        Done_ = true;
        Post();
    }

    // On the window's thread: what is queued, taken whole.
    bool Take(QStringList& lines, QList<qsizetype>& marked, QString& caption, int& percent,
              QStringList& problems) {
        std::lock_guard lock(M_);
        if (Done_) {
            lines.swap(Lines_);
            marked.swap(Marked_);
            problems.swap(Problems_);
        }
        caption.swap(Caption_);
        percent = Percent_;
        Percent_ = -1;
        Posted_ = false;
        return Done_;
    }

private:
    void Post() {
        if (Posted_)
            return;
        Posted_ = true;
        QMetaObject::invokeMethod(
            Owner_, [o = Owner_] { o->Drain(); }, Qt::QueuedConnection);
    }

    TFormAudit* const Owner_;
    const QString Manifest_;
    std::mutex M_;
    QStringList Findings_, Lines_, Problems_;
    QList<qsizetype> Marked_;
    QString Caption_;
    int Percent_ = -1;
    bool Posted_ = false, Done_ = false;
};

TFormAudit::TFormAudit(QObject* parent) : QObject(parent) {}

TFormAudit::~TFormAudit() {
    StopAndWait();
}

void TFormAudit::Start(const QString& manifest, const QString& folder) {
    if (IsRunning())
        return;
    Task_ = std::make_shared<TVerifyTask>();
    Sink_ = std::make_unique<TSink>(this, manifest);
    Thread_ = std::thread([manifest, folder, task = Task_, sink = Sink_.get()] {
        TAuditOptions options;
        // The folder picked is where the manifest's relative names are taken, and searched for
        // new files.
        if (!folder.isEmpty()) {
            options.Names.FromFolder = true;
            options.Names.BaseFolder = PathToBytes(folder);
            options.Paths = {folder};
        }
        sink->Close(Audit(manifest, options, *sink, *task));
    });
}

void TFormAudit::Cancel() {
    if (Task_)
        Task_->Cancel();
}

void TFormAudit::StopAndWait() {
    if (!IsRunning())
        return;
    Task_->Cancel();
    Thread_.join();
    Sink_.reset();
    Task_.reset();
}

void TFormAudit::Drain() {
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
