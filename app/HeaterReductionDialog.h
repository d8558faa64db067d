// The warning dialog of the heater control: the user confirms a reduction below 70 % and
// chooses for how many minutes (0 to 59) it may last.
#pragma once

#include <QDialog>

class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QPushButton;

namespace koldan {

class HeaterReductionDialog final : public QDialog {
    Q_OBJECT
public:
    // "&Ok" stores the chosen time into reductionTime, "&Cancel" clears it; however the
    // dialog closes, modalDialogOpen becomes false.
    HeaterReductionDialog(QWidget* owner, double& reductionTime, bool& modalDialogOpen);

    void OkButtonClick();
    void CancelButtonClick();
    void FormClose();

    QGroupBox* HeaterWarningGroupBox = nullptr;
    QLabel* WarningLine1 = nullptr;
    QLabel* WarningLine2 = nullptr;
    QLabel* WarningLine3 = nullptr;
    QLabel* TimerLabel = nullptr;
    QDateTimeEdit* HeatingTimer = nullptr;
    QLabel* MinLabel = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    // Every way of closing (the buttons, Escape, the close box) ends here.
    void done(int result) override;

private:
    double& reductionTime_;
    bool& modalDialogOpen_;
};

} // namespace koldan
