/*
 * A fixed-size dialog offering to clear the operation log now, remind later, or cancel, plus the
 * function that opens it without waiting. Each button sets ClearCanceled before closing the
 * dialog. OfferToClearOperationLog fills in the size and the question, then reports the negation
 * of ClearCanceled to its callback when the dialog finishes. The remind choice hides the dialog
 * and opens a reminder with the same clock; the dialog is rejected only once that reminder
 * finishes.
 */
#include "app/ClearLogDialog.h"

#include "app/MessageBoxes.h"
#include "app/ReminderDialog.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace koldan {

namespace {
// Builds the widget from its text under the given parent and sets the object name the control is
// found by.
template <typename Widget> Widget* Named(QWidget* parent, const char* name, const QString& text)
{
    auto* widget = new Widget(text, parent);
    widget->setObjectName(name);
    return widget;
}
} // namespace

ClearLogDialog::ClearLogDialog(QWidget* owner, Clock clock)
    : QDialog(owner), clock_(std::move(clock))
{
    setObjectName("ClearLogForm");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle("Clear log file");

    ClearLogGroupBox = Named<QGroupBox>(this, "ClearLogGroupBox", "Log Clearing");
    SizeLabel = Named<QLabel>(ClearLogGroupBox, "SizeLabel", QString());
    QuestionLabel = Named<QLabel>(ClearLogGroupBox, "QuestionLabel", QString());
    auto* messages = new QVBoxLayout(ClearLogGroupBox);
    messages->addWidget(SizeLabel);
    messages->addWidget(QuestionLabel);

    OkButton = Named<QPushButton>(this, "OkButton", "&Ok");
    RemindButton = Named<QPushButton>(this, "RemindButton", "&Remind me later");
    CancelButton = Named<QPushButton>(this, "CancelButton", "&Cancel");
    OkButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OkButton);
    buttons->addWidget(RemindButton);
    buttons->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ClearLogGroupBox);
    layout->addLayout(buttons);
    // The layout is squeezed into a fixed 303 by 120 pixel frame that the user cannot resize.
    setFixedSize(303, 120);

    connect(OkButton, &QPushButton::clicked, this, &ClearLogDialog::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &ClearLogDialog::CancelButtonClick);
    connect(RemindButton, &QPushButton::clicked, this, &ClearLogDialog::RemindButtonClick);
}

void ClearLogDialog::OkButtonClick()
{
    // Set before accept, because accept emits finished at once and the handler in
    // OfferToClearOperationLog reads this flag then.
    ClearCanceled = false;
    accept();
}

void ClearLogDialog::CancelButtonClick()
{
    ClearCanceled = true;
    reject();
}

void ClearLogDialog::RemindButtonClick()
{
    // Only hidden here; the outcome is decided later, when the reminder's finished signal reaches
    // the connection below.
    hide();
    auto* reminder = new ReminderDialog(this, clock_);
    // However the reminder closes, this dialog closes after it without clearing.
    connect(reminder, &QDialog::finished, this, [this] {
        ClearCanceled = true;
        reject();
    });
    OpenWindowModal(reminder);
}

void OfferToClearOperationLog(QWidget* owner, int sizeKB, ClearLogDialog::Clock clock,
                              std::function<void(bool clear)> answered)
{
    auto* dialog = new ClearLogDialog(owner, std::move(clock));
    dialog->SizeLabel->setText(
        QStringLiteral("Your operation log is getting big (%1kb).").arg(sizeKB));
    dialog->QuestionLabel->setText(QStringLiteral("Do you want to clear it now?"));
    // The dialog is the connection's context, so the connection ends with the dialog. The callback
    // gets true only after Ok set ClearCanceled to false; the close box keeps its default true.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answered = std::move(answered)] {
        answered(!dialog->ClearCanceled);
    });
    OpenWindowModal(dialog);
}

} // namespace koldan
