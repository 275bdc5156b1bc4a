/*
 * Ties the report's store to the view that draws it and turns menu items and window commands into
 * calls on the store. Small copies and searches run at once, larger ones on a thread of their own.
 * Text for a large copy or for the primary selection comes from a snapshot, so an edit made
 * meanwhile does not change it. At most one copy job is current, held in Copying_, and every new
 * copy goes through CopyLater to replace it.
 */
#include "mainwindow/ReportView.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <optional>

namespace tavrin {

namespace {

// Plain text from a snapshot of the report, made when a program asks for it: a selection of half
// a million lines costs nothing while the mouse moves, only when it is pasted.
class TSelectionText final : public QMimeData {
public:
    // The two positions belong to the snapshot, not to the live report, so they stay right after
    // lines are deleted or added.
    TSelectionText(std::shared_ptr<const TReportStore::TSnapshot> snapshot, TTextPos from, TTextPos to)
        : Snapshot_(std::move(snapshot)), From_(from), To_(to) {}

    QStringList formats() const override { return {PlainText()}; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == PlainText(); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (mimeType != PlainText())
            return {};
        // Built at the first request and kept, so pasting again does not gather the lines a second
        // time. Text_ is mutable because this method is const.
        if (!Text_)
            Text_ = TReportStore::Text(*Snapshot_, From_, To_, u"\n");
        if (type.id() == QMetaType::QByteArray)
            return Text_->toUtf8();
        return *Text_;
    }

private:
    static QString PlainText() { return QStringLiteral("text/plain"); }

    std::shared_ptr<const TReportStore::TSnapshot> Snapshot_;
    TTextPos From_, To_;
    mutable std::optional<QString> Text_;
};

} // namespace

// The store is made in the initializer list, ready for SetLines, and is a child of the view, which
// deletes it.
TReportView::TReportView(QWidget* parent) : TLineView(parent), Store_(new TReportStore(this)) {
    SetLines(Store_);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pop_Copy = PopupMenu1->addAction(tr("复制(&C)"));
    Pop_Copy->setObjectName(QStringLiteral("Pop_Copy"));
    Pop_Clear = PopupMenu1->addAction(tr("删除(&D)"));
    Pop_Clear->setObjectName(QStringLiteral("Pop_Clear"));
    N2 = PopupMenu1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Pop_All = PopupMenu1->addAction(tr("全选(&S)"));
    Pop_All->setObjectName(QStringLiteral("Pop_All"));
    connect(Pop_Copy, &QAction::triggered, this, &TReportView::Pop_CopyClick);
    connect(Pop_Clear, &QAction::triggered, this, &TReportView::Pop_ClearClick);
    connect(Pop_All, &QAction::triggered, this, &TReportView::Pop_AllClick);
    connect(this, &TLineView::CopyRequested, this, &TReportView::Pop_CopyClick);
    connect(this, &TLineView::SelectionMade, this, &TReportView::OfferSelection);
    connect(this, &QWidget::customContextMenuRequested, this, &TReportView::RichEdit1ContextPopup);
}

void TReportView::ShowHint() {
    Store_->ShowHint(tr("请拖拽文件或者文件夹到这里进行校验 ..."));
}

void TReportView::PrepareForRun() {
    Store_->PrepareForRun();
    setEnabled(true);
}

void TReportView::AppendTexts(const QStringList& texts, const QList<qsizetype>& marked,
                              const QList<qsizetype>& computed) {
    // With nothing to add the view must not jump to the end, away from what the user is reading.
    if (texts.isEmpty())
        return;
    Store_->AppendTexts(texts, marked, computed);
    ScrollToEnd();
}

void TReportView::AppendLines(const TReportLineBuffer& lines, std::size_t from, std::size_t to) {
    if (from >= to)
        return;
    Store_->AppendLines(lines, from, to);
    ScrollToEnd();
}

void TReportView::ClearReport() {
    Store_->Clear();
}

QString TReportView::ViewText() const {
    return Store_->Text();
}

void TReportView::Find(const QString& wanted, std::function<void(bool found)> done) {
    // Both kinds of search end here: a small report calls `done` before Find returns, a large one
    // calls it later, so callers must cope with either.
    const auto show = [this, done](bool found, TTextPos from, TTextPos to) {
        if (found) {
            SetSelection(from, to);
            setFocus();
        }
        done(found);
    };
    if (Store_->LineCount() > LargeReport) {
        Store_->FindAsync(wanted, show);
        return;
    }
    TTextPos from, to;
    const bool found = Store_->Find(wanted, from, to);
    show(found, from, to);
}

void TReportView::SetDigestCase(bool upper) {
    Store_->SetDigestCase(upper);
}

void TReportView::RichEdit1ContextPopup(const QPoint& pos) {
    const bool selected = HasSelection();
    Pop_Copy->setEnabled(selected);
    Pop_Clear->setEnabled(selected);
    Pop_All->setEnabled(true);
    PopupMenu1->popup(viewport()->mapToGlobal(pos));
}

void TReportView::Pop_CopyClick() {
    // A selection is copied with plain line ends, as a text edit copies one.
    if (!HasSelection())
        return;
    if (SelectionEnd().Line - SelectionStart().Line < LargeCopy) {
        // Drops a copy still being gathered, which would otherwise finish later and overwrite this
        // newer text.
        CopyLater(nullptr);
        QGuiApplication::clipboard()->setText(Store_->Text(SelectionStart(), SelectionEnd(), u"\n"));
        return;
    }
    CopyLater(
        new TReportCopy(Store_->Snapshot(), SelectionStart(), SelectionEnd(), QStringLiteral("\n"), this));
}

void TReportView::CopyReport() {
    if (Store_->LineCount() <= LargeCopy) {
        CopyLater(nullptr);
        QGuiApplication::clipboard()->setText(ViewText());
        return;
    }
    CopyLater(new TReportCopy(Store_->Snapshot(), this));
}

void TReportView::CopyLater(TReportCopy* job) {
    // The copy asked for last is the one the clipboard gets.
    delete Copying_;
    // Set before the job starts, so that Copying_ already names it when Finished arrives. A null
    // job only cancels the one before.
    Copying_ = job;
    if (!job)
        return;
    connect(job, &TReportCopy::Finished, this, [this, job](const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        // Forgets the finished job, or the next copy would delete it a second time.
        if (Copying_ == job)
            Copying_ = nullptr;
        // The job's own signal is being handled here, so its deletion waits for the event loop.
        job->deleteLater();
    });
    job->Start();
}

QMimeData* TReportView::SelectionData() const {
    // The caller owns the returned object; setMimeData takes it over in OfferSelection.
    return new TSelectionText(Store_->Snapshot(), SelectionStart(), SelectionEnd());
}

void TReportView::OfferSelection() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(SelectionData(), QClipboard::Selection);
}

void TReportView::Pop_ClearClick() {
    if (!HasSelection())
        return;
    // Kept before the deletion, which changes the lines the selection refers to. Text before this
    // position is untouched, so it remains a valid place for the empty selection afterwards.
    const TTextPos from = SelectionStart();
    Store_->Delete(from, SelectionEnd());
    SetSelection(from, from);
}

void TReportView::Pop_AllClick() {
    SelectAll();
}

} // namespace tavrin
