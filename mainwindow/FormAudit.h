#pragma once
// A folder audited against its manifest in the window. The audit runs on a thread of its own,
// behind the window's thread; the progress comes back as it goes, then the summary and the
// findings, worded, in batches, as a check's verdicts come (the same signals).

#include "mainwindow/FormJob.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace tavrin {

class TFormAudit final : public QObject {
    Q_OBJECT
public:
    explicit TFormAudit(QObject* parent = nullptr);
    ~TFormAudit() override;

    bool IsRunning() const { return Job_.IsRunning(); }
    // Audits `folder` against `manifest` (idle only), the manifest's relative names taken in it;
    // without a folder they are taken beside the manifest and that folder is audited.
    void Start(const QString& manifest, const QString& folder);
    // Stops the audit at the next block of the file being read; Ended follows.
    void Cancel();
    // Stops the audit and waits for its thread (the window closing): no signal follows.
    void StopAndWait();

    // For tests: called on the audit's threads at each step of its progress.
    static inline std::function<void()> ProgressHook;

Q_SIGNALS:
    // Lines for the report, in order; `marked` are the indexes of those to set apart (every file
    // that is not unchanged). The caption ("done/total") and the bar's percent, -1 where unchanged.
    void Batch(const QStringList& lines, const QList<qsizetype>& marked, const QString& caption, int percent);
    // The audit ended; `problems` holds why the manifest was not used, if it was not.
    void Ended(const QStringList& problems);

private:
    class TSink;
    void Drain();

    TFormJob<TSink> Job_;
};

} // namespace tavrin
