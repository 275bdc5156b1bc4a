#pragma once
// The report view: the report's store shown by a view that lays out only the lines in sight, and
// the view's context menu.

#include "mainwindow/LineView.h"
#include "mainwindow/ReportStore.h"

#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QMimeData;

namespace tavrin {

class TReportView final : public TLineView {
    Q_OBJECT
public:
    explicit TReportView(QWidget* parent);

    // Lines a command goes through on the window's thread at most (a few milliseconds' worth);
    // a larger report is searched and copied on a thread of the command's own.
    static constexpr qsizetype LargeReport = 100000;
    // Lines copied on the window's thread at most: making the text costs far more a line than a
    // search does.
    static constexpr qsizetype LargeCopy = 20000;

    TReportStore& Store() { return *Store_; }
    const TReportStore& Store() const { return *Store_; }

    // The hint before the first run: centred, the view disabled.
    void ShowHint();
    // Ready for a run's texts: the hint goes.
    void PrepareForRun();
    // Adds texts, each on lines of its own (see TReportStore::AppendTexts), and shows the end.
    void AppendTexts(const QStringList& texts, const QList<qsizetype>& marked = {},
                     const QList<qsizetype>& computed = {});
    // Adds the lines `from` to `to` (not included) of `lines`, and shows the end.
    void AppendLines(const TReportLineBuffer& lines, std::size_t from, std::size_t to);
    // Empties the report.
    void ClearReport();
    // The text as the commands see it: every line ended by CR LF.
    QString ViewText() const;
    // Selects the first match of `wanted`, case ignored, and scrolls to it; `done` hears whether
    // there was one. A large report is searched on a thread of its own, and `done` called later.
    void Find(const QString& wanted, std::function<void(bool found)> done);
    // Writes every digest line in the case asked for (not the hint).
    void SetDigestCase(bool upper);

    // Puts the whole report (every line ended by CR LF) on the clipboard; a large one is gathered
    // on a thread of its own, as the report is at the call, and put there when ready. A later
    // copy takes the place of one still being gathered.
    void CopyReport();
    // The selection as Copy gives it (lines joined by LF), made into text only when it is asked
    // for: what the primary selection offers. The text is the selection as it is at the call.
    QMimeData* SelectionData() const;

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
    void CopyLater(TReportCopy* job);
    // Offers the selection as the primary selection where there is one.
    void OfferSelection();

    TReportStore* Store_;
    TReportCopy* Copying_ = nullptr;
};

} // namespace tavrin
