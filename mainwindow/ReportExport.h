#pragma once
// Copy and Save of the report view's text. A report of a million files holds hundreds of millions
// of characters: its text is taken from the document a slice at a time between the window's
// events, and a save encodes and writes it on a thread of its own.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QTextDocument;

namespace tavrin {

// The text of the view's blocks `raw` (line and paragraph separators, non-breaking spaces) as the
// commands give it, appended to `out`: every line ended by CR LF, non-breaking spaces as spaces.
// One pass; `out` grows once.
void AppendReportText(QStringView raw, QString& out);

struct TSaveWriter;

class TReportExport : public QObject {
    Q_OBJECT
public:
    // Copy gathers the text for the clipboard; Save writes it to `path` (locale encoding, replaced
    // whole or not at all).
    enum class TKind { Copy, Save };
    TReportExport(QTextDocument* document, TKind kind, const QString& path, QObject* parent);
    // A save not yet finished is abandoned: the old file stays.
    ~TReportExport() override;

    // Takes the first slice at once: a small report is done before this returns.
    void Start();
    // Stops; a save leaves the old file as it was.
    void Cancel();
    // For Copy: the whole text once done.
    const QString& Text() const { return Text_; }

Q_SIGNALS:
    // The share of the text taken so far, 0 to 100.
    void Progressed(int percent);
    // The end: 0, or an errno value when the save failed; `cancelled` when Cancel ended it.
    void Finished(int error, bool cancelled);

private:
    QTextDocument* Document_;
    TKind Kind_;
    QString Path_;
    // The report as it was when the export began (re)started: everything before End_ (the end of
    // the last block then). A run may append after it meanwhile; a change before it starts over.
    int End_ = 0;
    int Next_ = 0; // the position of the next block to take
    bool Done_ = false;
    QString Text_;
    std::shared_ptr<TSaveWriter> Writer_;
    QTimer Timer_;

    void Restart();
    void Slice();
    void Finish(int error, bool cancelled);
    void OnContentsChange(int position, int removed, int added);
    void StopWriter();
};

} // namespace tavrin
