#include "mainwindow/FormAudit.h"

#include "platform/PathCodec.h"
#include "verify/AuditText.h"

namespace tavrin {

// On the audit's threads: words the summary when the counts are known, before the first finding,
// then each finding as it comes.
class TFormAudit::TSink final : public TAuditSink, public TLineQueue {
public:
    TSink(TFormAudit* owner, const QString& manifest)
        : TLineQueue(owner, [owner] { owner->Drain(); }), Manifest_(manifest) {}

    void Counted(const TAuditCounts& counts) override {
        auto lock = Lock();
        Summary(lock, counts);
        Post(lock);
    }
    void Finding(const TAuditFinding& finding) override {
        QString text = AuditFindingText(finding);
        auto lock = Lock();
        if (!Room(lock))
            return;
        Append(lock, std::move(text), finding.Class != TAuditFinding::Unchanged);
        Post(lock);
    }
    void ManifestUnreadable(int error) override {
        auto lock = Lock();
        AddProblem(lock, AuditManifestProblem(Manifest_, error));
    }
    void Malformed(int) override {}      // counted in the summary
    void Duplicate(int, int) override {} // counted in the summary
    void Progress(long long done, long long total, int percent) override {
        if (ProgressHook)
            ProgressHook();
        auto lock = Lock();
        SetProgress(lock, QStringLiteral("%1/%2").arg(done).arg(total), percent);
        Post(lock);
    }

    // The end: an audit stopped before its counts were known still says so.
    void Close(const TAuditCounts& counts) {
        auto lock = Lock();
        if (!counts.BadManifest && !Summarized_)
            Summary(lock, counts);
        Finish(lock);
        Post(lock);
    }

private:
    void Summary(TLock& lock, const TAuditCounts& counts) {
        Summarized_ = true;
        Append(lock, AuditHeader(Manifest_), false);
        Append(lock, AuditSummaryText(counts), false);
    }

    const QString Manifest_;
    bool Summarized_ = false;
};

TFormAudit::TFormAudit(QObject* parent) : QObject(parent) {}

TFormAudit::~TFormAudit() = default;

void TFormAudit::Start(const QString& manifest, const QString& folder) {
    Job_.Start(std::make_unique<TSink>(this, manifest), [manifest, folder](TSink& sink, TVerifyTask& task) {
        TAuditOptions options;
        // The folder picked is where the manifest's relative names are taken, and searched for
        // new files.
        if (!folder.isEmpty()) {
            options.Names.FromFolder = true;
            options.Names.BaseFolder = PathToBytes(folder);
            options.Paths = {folder};
        }
        sink.Close(Audit(manifest, options, sink, task));
    });
}

void TFormAudit::Cancel() {
    Job_.Cancel();
}

void TFormAudit::StopAndWait() {
    Job_.StopAndWait();
}

void TFormAudit::Drain() {
    Job_.Drain([this](const QStringList& lines, const QList<qsizetype>& marked, const QString& caption,
                      int percent) { Q_EMIT Batch(lines, marked, caption, percent); },
               [this](const QStringList& problems) { Q_EMIT Ended(problems); });
}

} // namespace tavrin
