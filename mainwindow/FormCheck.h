#pragma once
// Checksum files verified in the window. The verifier runs on a thread of its own, a little behind
// the window's thread; its verdicts come back worded, in batches, with the progress, and a
// verifier that runs far ahead of the window waits for it.

#include "mainwindow/FormJob.h"
#include "verify/Signature.h"

#include <QObject>
#include <QStringList>

namespace tavrin {

class TFormCheck final : public QObject {
    Q_OBJECT
public:
    explicit TFormCheck(QObject* parent = nullptr);
    ~TFormCheck() override;

    bool IsRunning() const { return Job_.IsRunning(); }
    // Verifies the checksum files (idle only); relative names are taken beside each file, the
    // lists' signatures checked with `keys`.
    void Start(const QStringList& checksumFiles, const TSignatureKeys& keys = {});
    // Stops the check at the next block of the file being read; Ended follows.
    void Cancel();
    // Stops the check and waits for its thread (the window closing): no signal follows.
    void StopAndWait();

    // Failures repeated after the summary, at most.
    static constexpr qsizetype MaxRepeated = 1000;

Q_SIGNALS:
    // Lines for the report, in order; `marked` are the indexes of those to set apart (failures).
    // The caption ("done/total") and the bar's percent, -1 where unchanged.
    void Batch(const QStringList& lines, const QList<qsizetype>& marked, const QString& caption, int percent);
    // The check ended (every line was handed on); `problems` are the checksum files that were
    // not checked and why, one message per file.
    void Ended(const QStringList& problems);

private:
    class TSink;
    void Drain();

    TFormJob<TSink> Job_;
};

} // namespace tavrin
