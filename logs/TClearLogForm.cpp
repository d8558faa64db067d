/*
 * Builds the fixed-size dialog that asks whether to clear a large log: two message labels, empty
 * here, inside a group box, and three buttons. Ok accepts with ClearCanceled false. Cancel and
 * Remind both reject with ClearCanceled true; Remind first runs the reminder dialog modally with
 * the same clock.
 */
#include "logs/TClearLogForm.h"

#include "logs/TReminderForm.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace koldan {

namespace {
// The new widget belongs to parent, which deletes it. The object name lets the widget be looked up
// by name.
template <typename Widget> Widget* Named(QWidget* parent, const char* name, const QString& text)
{
    auto* widget = new Widget(text, parent);
    widget->setObjectName(name);
    return widget;
}
} // namespace

// The clock is kept only to be handed on to the reminder dialog.
TClearLogForm::TClearLogForm(QWidget* owner, Clock clock) : QDialog(owner), clock_(std::move(clock))
{
    setObjectName("ClearLogForm");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle("Clear log file");

    ClearLogGroupBox = Named<QGroupBox>(this, "ClearLogGroupBox", "Log Clearing");
    MessageLabel1 = Named<QLabel>(ClearLogGroupBox, "MessageLabel1", QString());
    MessageLabel2 = Named<QLabel>(ClearLogGroupBox, "MessageLabel2", QString());
    auto* messages = new QVBoxLayout(ClearLogGroupBox);
    messages->addWidget(MessageLabel1);
    messages->addWidget(MessageLabel2);

    OkButton = Named<QPushButton>(this, "OkButton", "&Ok");
    RemindButton = Named<QPushButton>(this, "RemindButton", "&Remind me later");
    CancelButton = Named<QPushButton>(this, "CancelButton", "&Cancel");
    // As the default button, Ok is what Enter chooses.
    OkButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OkButton);
    buttons->addWidget(RemindButton);
    buttons->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ClearLogGroupBox);
    layout->addLayout(buttons);
    setFixedSize(303, 120);

    connect(OkButton, &QPushButton::clicked, this, &TClearLogForm::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TClearLogForm::CancelButtonClick);
    connect(RemindButton, &QPushButton::clicked, this, &TClearLogForm::RemindButtonClick);
}

void TClearLogForm::OkButtonClick()
{
    ClearCanceled = false;
    accept();
}

void TClearLogForm::CancelButtonClick()
{
    ClearCanceled = true;
    reject();
}

void TClearLogForm::RemindButtonClick()
{
    // Hiding first leaves only the reminder dialog on screen. The inner block destroys that dialog
    // before reject closes this one.
    hide();
    {
        TReminderForm reminder(this, clock_);
        reminder.exec();
    }
    // To the caller, a request to be reminded counts as a cancel: the log is not cleared.
    ClearCanceled = true;
    reject();
}

} // namespace koldan
