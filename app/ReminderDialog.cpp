/*
 * Shows a fixed-size dialog with an editable list of reminder intervals. When Ok is pressed, it
 * stores the next time to remind. OkButtonClick reads the injected clock, converts it with
 * ToDateTimeValue and adds the days of the chosen entry. It then calls WriteNextRemind and only
 * then accepts the dialog, so the dialog never closes as accepted without a stored value.
 */
#include "app/ReminderDialog.h"

#include "logs/DateTimeValue.h"
#include "logs/NextRemind.h"
#include "platform/Guard.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>

namespace koldan {

namespace {
// Days from now for each entry of the list; the last, "Never", stores no date but -1.0.
constexpr std::array<double, 5> kDaysAhead{1.0, 2.0, 3.0, 7.0, 30.0};
} // namespace

ReminderDialog::ReminderDialog(QWidget* owner, Clock clock)
    : QDialog(owner), clock_(std::move(clock))
{
    setObjectName("ReminderForm");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle("Reminder");

    ReminderLabel = new QLabel("Remind me again in:", this);
    ReminderLabel->setObjectName("ReminderLabel");
    ReminderComboBox = new QComboBox(this);
    ReminderComboBox->setObjectName("ReminderComboBox");
    ReminderComboBox->setEditable(true);
    // NoInsert keeps typed text out of the items, which lets SelectedEntry tell typed text from a
    // chosen entry.
    ReminderComboBox->setInsertPolicy(QComboBox::NoInsert);
    ReminderComboBox->addItems({"1 day", "2 days", "3 days", "1 week", "1 Month", "Never"});
    ReminderComboBox->setCurrentIndex(0);
    OkButton = new QPushButton("&Ok", this);
    OkButton->setObjectName("OkButton");
    OkButton->setDefault(true);
    CancelButton = new QPushButton("&Cancel", this);
    CancelButton->setObjectName("CancelButton");

    auto* choice = new QHBoxLayout;
    choice->addWidget(ReminderLabel);
    choice->addWidget(ReminderComboBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addLayout(buttons);
    setFixedSize(254, 95);

    connect(OkButton, &QPushButton::clicked, this, &ReminderDialog::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &ReminderDialog::CancelButtonClick);
}

int ReminderDialog::SelectedEntry() const
{
    const int index = ReminderComboBox->currentIndex();
    // currentIndex keeps the last chosen item while the user types something else, so the text is
    // compared too. For example, with index 3 and the text "10 days", the result is -1.
    if (index < 0 || ReminderComboBox->currentText() != ReminderComboBox->itemText(index))
        return -1;
    return index;
}

void ReminderDialog::OkButtonClick()
{
    Guarded([this] {
        const double now = ToDateTimeValue(clock_());
        const int entry = SelectedEntry();
        double next = now; // typed text: remind at the next run
        // kDaysAhead follows the first five items, so "Never" has index 5, equal to its size.
        // Entry 3 ("1 week") gives now + 7.0, and entry 5 gives kRemindNever.
        if (entry >= 0 && entry < static_cast<int>(kDaysAhead.size()))
            next = now + kDaysAhead[static_cast<std::size_t>(entry)];
        else if (entry == static_cast<int>(kDaysAhead.size()))
            next = kRemindNever;
        WriteNextRemind(next);
        accept();
    });
}

void ReminderDialog::CancelButtonClick()
{
    reject();
}

} // namespace koldan
