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
    // "&Ok" accepts the minutes chosen; "&Cancel", Escape and the close box reject it.
    explicit HeaterReductionDialog(QWidget* owner);

    void OkButtonClick();
    void CancelButtonClick();
    // The minutes chosen in the picker, 0 to 59.
    int Minutes() const;

    QGroupBox* HeaterWarningGroupBox = nullptr;
    QLabel* WarningLine1 = nullptr;
    QLabel* WarningLine2 = nullptr;
    QLabel* WarningLine3 = nullptr;
    QLabel* TimerLabel = nullptr;
    QDateTimeEdit* HeatingTimer = nullptr;
    QLabel* MinLabel = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
};

} // namespace koldan
