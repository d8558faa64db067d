/*
 * A fixed-size warning dialog with a minutes picker and Ok and Cancel buttons that only accept or
 * reject. The picker is a date-time edit held to a single UTC day, the day ReductionBase days
 * after 1899-12-30. It is limited to that day's first 59 minutes, so the minutes are the only part
 * that can change. Minutes reads the picked minute, 0 to 59, at any time.
 */
#include "app/HeaterReductionDialog.h"

#include "session/HeaterCountdown.h"

#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace koldan {

HeaterReductionDialog::HeaterReductionDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName("HeaterReductionDialog");
    setWindowTitle("Heating Reducement");

    HeaterWarningGroupBox = new QGroupBox("Warning", this);
    HeaterWarningGroupBox->setObjectName("HeaterWarningGroupBox");
    WarningLine1 = new QLabel("Decreasing heating affect below 75% may cause");
    WarningLine2 = new QLabel("damage to your  system, so do only use this if you");
    WarningLine3 = new QLabel("known what you are doing and only for a limited time.");
    auto* warning = new QVBoxLayout(HeaterWarningGroupBox);
    for (QLabel* label : {WarningLine1, WarningLine2, WarningLine3})
        warning->addWidget(label);
    WarningLine1->setObjectName("WarningLine1");
    WarningLine2->setObjectName("WarningLine2");
    WarningLine3->setObjectName("WarningLine3");

    TimerLabel = new QLabel("Select for how long heating should be reduced.", this);
    TimerLabel->setObjectName("TimerLabel");
    // Only the minutes show and change; the value stays on the day that means "no time".
    // Counted in UTC: a local clock's daylight-saving jumps would shift the minutes.
    const QDateTime noTime(QDate(1899, 12, 30).addDays(static_cast<qint64>(ReductionBase)),
                           QTime(0, 0), Qt::UTC);
    HeatingTimer = new QDateTimeEdit(this);
    HeatingTimer->setObjectName("HeatingTimer");
    // The time spec is set before the range and the value, so both are read as UTC.
    HeatingTimer->setTimeSpec(Qt::UTC);
    // The range runs from 00:00 to 00:59 of that day, so the hour stays 0 and the date never
    // changes.
    HeatingTimer->setDateTimeRange(noTime, noTime.addSecs(59 * 60));
    // Only the minute section is displayed, so it is the only section the user can step.
    HeatingTimer->setDisplayFormat("mm '");
    HeatingTimer->setDateTime(noTime);
    MinLabel = new QLabel("Min.", this);
    MinLabel->setObjectName("MinLabel");

    OkButton = new QPushButton("&Ok", this);
    OkButton->setObjectName("OkButton");
    OkButton->setDefault(true);
    CancelButton = new QPushButton("&Cancel", this);
    CancelButton->setObjectName("CancelButton");
    connect(OkButton, &QPushButton::clicked, this, &HeaterReductionDialog::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &HeaterReductionDialog::CancelButtonClick);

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
    // The dialog takes its layout's size hint and stays at that size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void HeaterReductionDialog::OkButtonClick()
{
    accept();
}

void HeaterReductionDialog::CancelButtonClick()
{
    reject();
}

int HeaterReductionDialog::Minutes() const
{
    // Only the minute is read; the date and the hour are pinned by the range.
    return HeatingTimer->time().minute();
}

} // namespace koldan
