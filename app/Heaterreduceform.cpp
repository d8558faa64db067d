/*
 * A modal warning dialog with the same picker and buttons as HeaterReductionDialog, which writes
 * its result into references the caller owns. Ok stores the picked moment as a day count through
 * DaysOf, and Cancel stores ReductionBase. Because done is overridden, FormClose clears the open
 * flag for every close: Ok, Cancel, Escape and the close box alike. That happens before QDialog
 * finishes the close.
 */
#include "app/Heaterreduceform.h"

#include "app/HeaterReduction.h"

#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace koldan {

// Both references must outlive the dialog, since Ok, Cancel and every close write through them.
TForm2::TForm2(QWidget* owner, double& reductionTime, bool& modalDialogOpen)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      reductionTime_(reductionTime), modalDialogOpen_(modalDialogOpen)
{
    setObjectName("Form2");
    setWindowTitle("Heating Reducement");
    setModal(true);

    HeaterWarningGroupBox = new QGroupBox("Warning", this);
    HeaterWarningGroupBox->setObjectName("HeaterWarningGroupBox");
    MessageLabel1 = new QLabel("Decreasing heating affect below 75% may cause");
    MessageLabel2 = new QLabel("damage to your  system, so do only use this if you");
    MessageLabel3 = new QLabel("known what you are doing and only for a limited time.");
    auto* warning = new QVBoxLayout(HeaterWarningGroupBox);
    for (QLabel* label : {MessageLabel1, MessageLabel2, MessageLabel3})
        warning->addWidget(label);
    MessageLabel1->setObjectName("MessageLabel1");
    MessageLabel2->setObjectName("MessageLabel2");
    MessageLabel3->setObjectName("MessageLabel3");

    TimerLabel = new QLabel("Select for how long heating should be reduced.", this);
    TimerLabel->setObjectName("TimerLabel");
    // Only the minutes show and change; the value stays on the day that means "no time".
    HeatingTimer = new QDateTimeEdit(this);
    HeatingTimer->setObjectName("HeatingTimer");
    HeatingTimer->setTimeSpec(Qt::UTC);
    // MomentOf(ReductionBase) gives the start of the range and the end is 59 minutes later, so the
    // picked value never leaves that starting moment's hour.
    HeatingTimer->setDateTimeRange(MomentOf(ReductionBase),
                                   MomentOf(ReductionBase).addSecs(59 * 60));
    HeatingTimer->setDisplayFormat("mm '");
    HeatingTimer->setDateTime(MomentOf(ReductionBase));
    MinLabel = new QLabel("Min.", this);
    MinLabel->setObjectName("MinLabel");

    OkButton = new QPushButton("&Ok", this);
    OkButton->setObjectName("OkButton");
    OkButton->setDefault(true);
    CancelButton = new QPushButton("&Cancel", this);
    CancelButton->setObjectName("CancelButton");
    connect(OkButton, &QPushButton::clicked, this, &TForm2::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TForm2::CancelButtonClick);

    auto* picker = new QHBoxLayout;
    picker->addWidget(HeatingTimer);
    picker->addWidget(MinLabel);
    picker->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HeaterWarningGroupBox);
    layout->addWidget(TimerLabel);
    layout->addLayout(picker);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm2::OkButtonClick()
{
    // The whole picked moment is stored, converted back to a day value by DaysOf, not just the
    // minute count.
    reductionTime_ = DaysOf(HeatingTimer->dateTime());
    accept();
}

void TForm2::CancelButtonClick()
{
    // Cancel resets the shared time to the base value, the day that stands for no time.
    reductionTime_ = ReductionBase;
    reject();
}

void TForm2::FormClose()
{
    // Cleared on every close, since done calls this whatever the result.
    modalDialogOpen_ = false;
}

void TForm2::done(int result)
{
    // FormClose runs before QDialog::done, so the flag is already false when finished, accepted or
    // rejected is emitted.
    FormClose();
    QDialog::done(result);
}

} // namespace koldan
