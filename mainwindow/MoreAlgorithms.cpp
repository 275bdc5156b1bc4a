/*
 * Keeps a tick for each algorithm from SeedAlgorithmCount up and lets the user change them in a
 * modal check list opened by a button. Ticked_ is the one shared state, indexed by the algorithm's
 * number in the table, so its entries below SeedAlgorithmCount stay unused. Choose copies the
 * ticks into check boxes and takes them back only on OK, while Apply and Load exchange them with a
 * TReportOptions. Whatever changes Ticked_ has to call ShowChosen afterwards, or the button's
 * tooltip and description go stale.
 */
#include "mainwindow/MoreAlgorithms.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <vector>

namespace tavrin {

namespace {

QString LabelText(int algorithm) {
    const std::string_view label = Algorithms[static_cast<std::size_t>(algorithm)].Label;
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size()));
}

} // namespace

TMoreAlgorithms::TMoreAlgorithms(QWidget* parent)
    : QObject(parent), Button_(new QPushButton(tr("更多(&O)…"), parent)) {
    Button_->setObjectName(QStringLiteral("Btn_More"));
    Button_->setAccessibleName(tr("更多算法"));
    connect(Button_, &QPushButton::clicked, this, &TMoreAlgorithms::Choose);
    Button_->installEventFilter(this);
    ShowChosen();
}

bool TMoreAlgorithms::eventFilter(QObject* watched, QEvent* event) {
    // Outside a dialog a push button takes only Space; a button that opens a list takes Enter too.
    if (watched == Button_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that one is masked out; with Ctrl, Shift
        // or Alt held the key passes through.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && Button_->isEnabled()) {
            // This ends in the clicked signal, and so in Choose, just as a mouse click does.
            // Returning true keeps the key from being handled a second time.
            Button_->animateClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TMoreAlgorithms::Apply(TReportOptions& options) const {
    for (int a = SeedAlgorithmCount; a < AlgorithmCount; ++a)
        options.Calc[static_cast<std::size_t>(a)] = Ticked_[static_cast<std::size_t>(a)];
}

void TMoreAlgorithms::Load(const TReportOptions& options) {
    for (int a = SeedAlgorithmCount; a < AlgorithmCount; ++a)
        Ticked_[static_cast<std::size_t>(a)] = options.Calc[static_cast<std::size_t>(a)];
    ShowChosen();
}

QString TMoreAlgorithms::Signature() const {
    // The place in the string is the algorithm's number less SeedAlgorithmCount: with only the
    // first and third ticked it starts "101".
    QString signature;
    for (int a = SeedAlgorithmCount; a < AlgorithmCount; ++a)
        signature += Ticked_[static_cast<std::size_t>(a)] ? QLatin1Char('1') : QLatin1Char('0');
    return signature;
}

void TMoreAlgorithms::Choose() {
    auto* window = Button_->window();
    QDialog dialog(window);
    dialog.setObjectName(QStringLiteral("FormMoreAlgorithms"));
    dialog.setWindowTitle(tr("更多算法"));
    auto* column = new QVBoxLayout(&dialog);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    // In the table's order, which is the report's, down columns of five.
    constexpr int Rows = 5;
    // Box i stands for algorithm SeedAlgorithmCount + i; reading the ticks back below depends on
    // this order.
    std::vector<QCheckBox*> boxes;
    for (int a = SeedAlgorithmCount; a < AlgorithmCount; ++a) {
        auto* box = new QCheckBox(LabelText(a), &dialog);
        box->setObjectName(QStringLiteral("CB_") + LabelText(a));
        box->setChecked(Ticked_[static_cast<std::size_t>(a)]);
        box->setAccessibleDescription(tr("更多算法"));
        const int i = a - SeedAlgorithmCount;
        // Box 7 goes to row 2 of column 1, both counted from 0.
        grid->addWidget(box, i % Rows, i / Rows);
        boxes.push_back(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Needs at least one algorithm past the first SeedAlgorithmCount, since front() of an empty
    // vector is undefined.
    boxes.front()->setFocus();
    // Any way out but OK leaves Ticked_ untouched. After OK the dialog is only hidden, so its
    // boxes can still be read.
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (int a = SeedAlgorithmCount; a < AlgorithmCount; ++a)
        Ticked_[static_cast<std::size_t>(a)] =
            boxes[static_cast<std::size_t>(a - SeedAlgorithmCount)]->isChecked();
    ShowChosen();
}

void TMoreAlgorithms::ShowChosen() {
    QStringList chosen;
    for (int a = SeedAlgorithmCount; a < AlgorithmCount; ++a)
        if (Ticked_[static_cast<std::size_t>(a)])
            chosen.append(LabelText(a));
    // The ticked ones for the pointer and for a screen reader; the button keeps its size.
    const QString list = chosen.isEmpty() ? tr("未选择") : chosen.join(QStringLiteral(", "));
    Button_->setToolTip(tr("更多算法: %1").arg(list));
    Button_->setAccessibleDescription(list);
}

} // namespace tavrin
