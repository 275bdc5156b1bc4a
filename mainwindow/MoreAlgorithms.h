#pragma once
// The algorithms beyond the window's five boxes (the table's entries past the first five): one
// button beside the boxes opens a check list of them.

#include "utils/ReportText.h"

#include <QObject>
#include <QString>

#include <array>

class QPushButton;
class QWidget;

namespace tavrin {

class TMoreAlgorithms : public QObject {
    Q_OBJECT
public:
    // The button is made a child of `parent`; the caller places it.
    explicit TMoreAlgorithms(QWidget* parent);

    QPushButton* Button() const { return Button_; }

    // The ticked ones into `options` (the first five are left as they are).
    void Apply(TReportOptions& options) const;
    // Takes the ticked ones from `options`.
    void Load(const TReportOptions& options);
    // One character per algorithm, '1' for ticked: the settings are saved when it changed.
    QString Signature() const;

    // Opens the check list; OK keeps what was ticked in it.
    void Choose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowChosen();

    QPushButton* Button_;
    std::array<bool, AlgorithmCount> Ticked_{};
};

} // namespace tavrin
