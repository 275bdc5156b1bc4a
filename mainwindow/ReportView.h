#pragma once
// The report view: the run's texts appended in batches, the text as the commands give it, find,
// the digests' case and the view's context menu.

#include "mainwindow/ReportDigests.h"
#include "utils/CompanionVerdict.h"

#include <QPlainTextEdit>
#include <QStringList>

class QAction;
class QMenu;

namespace tavrin {

class TReportView final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TReportView(QWidget* parent);

    // The hint before the first run: centred, the view disabled.
    void ShowHint();
    // Ready for a run's texts: the hint goes, the text is aligned left.
    void PrepareForRun();
    // Adds texts, each on lines of its own, in one append, and shows the end.
    void AppendTexts(const QStringList& texts);
    // The same, with the texts at the indexes of `marked` set apart (failures of a check): bold, in
    // dark red on light red, which reads in a dark palette too. Copy and Save give plain text.
    void AppendTexts(const QStringList& texts, const QList<qsizetype>& marked);
    // Whether appending `texts` makes the document move its text to a larger buffer, on a report
    // of tens of millions of characters (the move then costs milliseconds). A guess: the
    // document keeps every character it is given in one buffer that doubles when full.
    bool AppendMovesText(const QStringList& texts) const;
    // What the report knows of the digests of the files whose texts come with them.
    void AppendDigests(const std::vector<TReportDigest>& digests);
    // Empties the report, text and digests.
    void ClearReport();
    // Which file of the report has `digest` of `algorithm`; `selected` (a bit per algorithm) says
    // which algorithms the window has ticked besides those the report holds.
    TCompareVerdict Compare(int algorithm, const TDigestValue& digest, unsigned selected) const;
    // The text as the commands see it: lines separated by CR LF, each ended by one.
    QString ViewText() const;
    // Selects the first match of `wanted`, case ignored; false when there is none.
    bool Find(const QString& wanted);
    // Changes the digits of every whole digest line to the case asked for (not the hint).
    void SetDigestCase(bool upper);

    // The context menu, and what its items do.
    QMenu* PopupMenu1;
    QAction* Pop_Copy;
    QAction* Pop_Clear;
    QAction* N2;
    QAction* Pop_All;
    void RichEdit1ContextPopup(const QPoint& pos);
    void Pop_CopyClick();
    void Pop_ClearClick();
    void Pop_AllClick();

private:
    void SetAlignment(Qt::Alignment alignment);
    // The names among `names` whose block in the text still shows the digest line `line`.
    std::vector<QString> Shown(const std::vector<QString>& names, const QString& line) const;
    QString BatchText_; // AppendTexts' buffer, kept from batch to batch
    // The document ends in marked text: appending there would take its format on.
    bool MarkedAtEnd_ = false;
    TReportDigests Digests_;
    // Part of the text was deleted since the report was last empty: what the digests know is
    // checked against what the text still shows.
    bool Edited_ = false;
};

} // namespace tavrin
