// The report commands of the window: copy, save, clear, find and the case toggle.

#include "mainwindow/FormOrvel.h"

#include "mainwindow/ReportView.h"
#include "platform/HexDigit.h"
#include "platform/SystemError.h"
#include "utils/ChecksumLines.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace tavrin {

QString TFormOrvel::ViewText() const {
    return RichEdit1->ViewText();
}

void TFormOrvel::ShowMessage(int icon, const QString& caption, const QString& text) {
    if (MessageBoxHook) {
        MessageBoxHook(icon, caption, text);
        return;
    }
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), caption, text, QMessageBox::Ok, this);
    box.exec();
}

void TFormOrvel::Btn_CopyClick() {
    RichEdit1->CopyReport();
}

void TFormOrvel::Btn_SaveClick() {
    if (Saving_)
        return; // its progress is showing
    QString path = LastSavePath_.isEmpty() ? tr("Hash校验结果.txt") : LastSavePath_;
    if (SaveDialogHook) {
        if (!SaveDialogHook(path))
            return;
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setNameFilters({tr("文体文件 (*.txt)"), tr("所有文件 (*)")});
        dialog.selectFile(path);
        FitToScreen(&dialog, this);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().constFirst();
    }
    LastSavePath_ = path;
    // The report as it is now, encoded and written on a thread of its own; a save that takes more
    // than a moment shows its progress. Closing the window waits for the thread.
    auto* job = new TReportSave(RichEdit1->Store().Snapshot(), path, this);
    Saving_ = job;
    auto* progress = new QProgressDialog(tr("正在保存结果..."), tr("取消"), 0, 100, this);
    progress->setMinimumDuration(500);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    connect(job, &TReportSave::Progressed, progress, &QProgressDialog::setValue);
    connect(progress, &QProgressDialog::canceled, job, &TReportSave::Cancel);
    connect(job, &TReportSave::Finished, this, [this, job, progress](int error, bool cancelled) {
        progress->deleteLater();
        Saving_ = nullptr;
        job->deleteLater();
        if (!cancelled && error != 0)
            ShowMessage(QMessageBox::Critical, QString(), SystemErrorText(error));
        Q_EMIT ReportSaved(cancelled ? ECANCELED : error);
    });
    job->Start();
}

void TFormOrvel::Btn_ClearClick() {
    RichEdit1->ClearReport();
    for (QPushButton* b : {Btn_Clear, Btn_Copy, Btn_Save})
        b->setEnabled(false);
}

namespace {

// The digest the compare box holds: bare hex, or a line copied from a checksum file; in `candidates`
// the algorithms it may stand for (bit a for algorithm a): every one of its length for bare hex or
// an untagged line, the named one for a tagged or report line. False when it holds none.
bool BoxDigest(const QString& text, TDigestValue& digest, unsigned& candidates) {
    TChecksumEntry entry;
    const QByteArray bytes = text.toUtf8();
    if (!ParseChecksumText(bytes, entry))
        return false;
    for (int a = 0; a < AlgorithmCount; ++a) {
        if (entry.Digests[static_cast<std::size_t>(a)].IsEmpty())
            continue;
        digest = entry.Digests[static_cast<std::size_t>(a)];
        candidates = 1u << a;
        // Untagged: the text starts with the digits themselves.
        QByteArrayView rest = QByteArrayView(bytes).trimmed();
        if (rest.startsWith('\\'))
            rest = rest.sliced(1);
        const qsizetype digits = Algorithms[static_cast<std::size_t>(a)].HexDigits;
        const bool untagged =
            rest.size() >= digits && (rest.size() == digits || rest[digits] == ' ' || rest[digits] == '\t') &&
            std::all_of(rest.begin(), rest.begin() + digits, [](char c) { return HexDigitValue(c) >= 0; });
        if (untagged)
            for (int b = 0; b < AlgorithmCount; ++b)
                if (Algorithms[static_cast<std::size_t>(b)].HexDigits == digits)
                    candidates |= 1u << b;
        return true;
    }
    return false;
}

} // namespace

void TFormOrvel::Btn_ComTextClick() {
    QString wanted = Ed_ComText->text();
    // Nothing to look for: the edit keeps the focus for the text to be typed.
    if (wanted.isEmpty()) {
        Ed_ComText->setFocus();
        return;
    }
    // A digest is looked for by its digits alone, whatever blanks or name came with it.
    TDigestValue digest;
    unsigned candidates = 0;
    const bool isDigest = BoxDigest(wanted, digest, candidates);
    if (isDigest)
        wanted = digest.Hex(false);
    // A digest's verdict in the box already says when no file has it; the message is for text.
    if (isDigest)
        ShowVerdict();
    RichEdit1->Find(wanted, [this, isDigest](bool found) {
        if (!found && !isDigest)
            ShowMessage(QMessageBox::Information, tr("提示"), tr("没有匹配的值！"));
    });
}

void TFormOrvel::SetUpCompareVerdict() {
    // Inside the box's right end: the design leaves no room beside it, and there it is read
    // together with the digest it judges. The box's text stops short of it.
    Lb_Verdict = new QLabel(Ed_ComText);
    Lb_Verdict->setObjectName(QStringLiteral("Lb_Verdict"));
    Lb_Verdict->setAccessibleDescription(tr("比较结果"));
    Lb_Verdict->setTextFormat(Qt::PlainText);
    Lb_Verdict->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = new QHBoxLayout(Ed_ComText);
    row->setContentsMargins(0, 0, 4, 0);
    row->addStretch(1);
    row->addWidget(Lb_Verdict);
    Lb_Verdict->hide();
    connect(Ed_ComText, &QLineEdit::textChanged, this, &TFormOrvel::ClearVerdict);
    connect(&RichEdit1->Store(), &TReportLines::LinesAppended, this, &TFormOrvel::ClearVerdict);
    connect(&RichEdit1->Store(), &TReportLines::LinesReset, this, &TFormOrvel::ClearVerdict);
}

bool TFormOrvel::ShowVerdict() {
    TDigestValue digest;
    unsigned candidates = 0;
    if (!BoxDigest(Ed_ComText->text(), digest, candidates))
        return false;
    // The first algorithm of those it may stand for, in the table's order, that matched; else
    // the first that was computed and did not; else the first, which was not computed.
    const auto show = [this](const std::vector<TCompareVerdict>& verdicts) {
        const auto kind = [&](TCompareVerdict::TKind k) {
            return std::find_if(verdicts.begin(), verdicts.end(),
                                [k](const TCompareVerdict& v) { return v.Kind == k; });
        };
        auto chosen = kind(TCompareVerdict::Found);
        if (chosen == verdicts.end())
            chosen = kind(TCompareVerdict::NotFound);
        if (chosen == verdicts.end())
            chosen = verdicts.begin();
        SetVerdictText(CompareVerdictText(*chosen));
    };
    const unsigned selected = OptionStates().AlgorithmMask();
    const TReportStore& store = RichEdit1->Store();
    const std::uint64_t ticket = ++VerdictTicket_;
    if (store.LineCount() <= TReportView::LargeReport) {
        std::vector<TCompareVerdict> verdicts;
        for (int a = 0; a < AlgorithmCount; ++a)
            if (candidates >> a & 1u)
                verdicts.push_back(store.Compare(a, digest, selected));
        show(verdicts);
        return true;
    }
    // A large report is searched on a thread; the verdict is shown unless the box or the report
    // changed meanwhile.
    RichEdit1->Store().CompareAsync(candidates, digest, selected,
                                    [this, show, ticket](const std::vector<TCompareVerdict>& verdicts) {
                                        if (ticket == VerdictTicket_)
                                            show(verdicts);
                                    });
    return true;
}

void TFormOrvel::ClearVerdict() {
    ++VerdictTicket_;
    if (!Lb_Verdict->accessibleName().isEmpty())
        SetVerdictText(QString());
}

void TFormOrvel::SetVerdictText(const QString& text) {
    // At most a little over half the box, the rest of the name elided; the whole verdict in the
    // tooltip and for a screen reader.
    const int room = std::max(Ed_ComText->width() * 11 / 20, 40);
    const QString shown = Lb_Verdict->fontMetrics().elidedText(text, Qt::ElideMiddle, room);
    Lb_Verdict->setText(shown);
    Lb_Verdict->setToolTip(text);
    Lb_Verdict->setAccessibleName(text);
    Lb_Verdict->setVisible(!text.isEmpty());
    Ed_ComText->setAccessibleDescription(text);
    Ed_ComText->setTextMargins(
        0, 0, text.isEmpty() ? 0 : Lb_Verdict->fontMetrics().horizontalAdvance(shown) + 8, 0);
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(Lb_Verdict, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
        QAccessibleEvent described(Ed_ComText, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
}

void TFormOrvel::CB_UpcaseClick() {
    // The hint stays as it is; the state still governs the digests of later runs.
    RichEdit1->SetDigestCase(CB_Upcase->isChecked());
}

} // namespace tavrin
