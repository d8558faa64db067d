/*
 * Builds the Display page's combo boxes and keeps them in step with the settings model in both
 * directions. User actions on the controls go to SettingsModel setters, and the model's changed
 * signal drives Show, which writes the changed field back into the controls. The showing_ flag is
 * raised for the length of each Show call. Handlers that also fire on program-made changes check
 * it, so a model update is not sent back to the model. Connect runs last in the constructor, once
 * every control it wires exists.
 */
#include "app/DisplayPage.h"

#include "app/ControlFactory.h"
#include "app/TypingLimit.h"
#include "platform/Guard.h"
#include "session/SettingsModel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace koldan {

namespace {

// An editable list's text set by the program; unchanged text is left alone so that a
// typing user's cursor stays where it is.
void ShowEditText(QComboBox* box, const QString& text)
{
    if (box->currentText() != text)
        box->setEditText(text);
}

} // namespace

DisplayPage::DisplayPage(SettingsModel& settings, QWidget* parent)
    : QWidget(parent), settings_(settings)
{
    setObjectName("DisplayPage");
    auto* layout = new QVBoxLayout(this);

    auto* line1Box = Named<QGroupBox>("Display1GroupBox", "Display line 1");
    auto* line1 = new QGridLayout(line1Box);
    primaryText_ = Choice("PrimaryTextComboBox", kLine1Texts, 0);
    secondaryText_ = Choice("SecondaryTextComboBox", kLine1Texts, 2);
    for (QComboBox* box : {primaryText_, secondaryText_}) {
        box->setEditable(true);
        // Typed text is never added to the list; it reaches the model only as the box's current
        // text.
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    // The display is 16 characters wide; the shutdown's own text is longer and stays whole.
    new TypingLimit(primaryText_->lineEdit(), 16);
    // A hard limit, unlike the primary box: the line edit also cuts text set by the program to 16
    // characters.
    secondaryText_->lineEdit()->setMaxLength(16);
    interval_ = Choice("DispLine1Int", kLine1Intervals, 0);
    line1->addWidget(Label("DisplayLine1Label", "Select the text for display line 1."), 0, 0, 1, 3);
    line1->addWidget(Label("PrimaryTextLabel", "Primary text"), 1, 0);
    line1->addWidget(Label("SecondaryTextLabel", "Secondary text"), 1, 1);
    line1->addWidget(Label("IntervalLabel", "Interval"), 1, 2);
    line1->addWidget(primaryText_, 2, 0);
    line1->addWidget(secondaryText_, 2, 1);
    line1->addWidget(interval_, 2, 2);
    layout->addWidget(line1Box);

    auto* line2Box = Named<QGroupBox>("Display2GroupBox", "Display line 2");
    auto* line2 = new QGridLayout(line2Box);
    line2->addWidget(Label("DisplayLine2Label", "Select the parameters for display line 2."), 0, 0,
                     1, 3);
    // Each parameter box starts at the model's current choice, since Show only runs on a later
    // change. Here i runs 0 to 2 while the names use 1 to 3; for example, i = 0 gives DispParam1
    // and Para1Label.
    for (std::size_t i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        const int column = static_cast<int>(i);
        parameters_[i] =
            Choice("DispParam" + n, kLine2Parameters, settings_.DisplayParameter(column));
        line2->addWidget(Label("Para" + n + "Label", "Parameter " + n), 1, column);
        line2->addWidget(parameters_[i], 2, column);
    }
    layout->addWidget(line2Box);

    auto* lower = new QHBoxLayout;
    auto* trayBox = Named<QGroupBox>("TrayIconGroupBox", "Tray Icon");
    auto* tray = new QVBoxLayout(trayBox);
    trayHint_ = Choice("IconShowComboBox", kTrayHints, 0);
    tray->addWidget(Label("TrayTextLabel", "Select tray icon text"));
    tray->addWidget(trayHint_);
    auto* warningBox = Named<QGroupBox>("WarningHandlingGroupBox", "Warning Handling");
    auto* warning = new QVBoxLayout(warningBox);
    warningChoice_ = Choice("WarningHandlingComboBox", kWarningHandlingNames, 0);
    warning->addWidget(Label("WarningChoiceLabel", "Select which event to trigger"));
    warning->addWidget(warningChoice_);
    lower->addWidget(trayBox);
    lower->addWidget(warningBox);
    layout->addLayout(lower);
    layout->addStretch();
    Connect();
}

void DisplayPage::Connect()
{
    // Only the user's choices count; the program sets these controls too.
    const auto primary = [this] {
        if (!showing_)
            settings_.SetPrimaryText(primaryText_->currentText());
    };
    // activated comes from the user picking an entry and textEdited from typing. Both send the
    // box's whole current text to the same setter.
    connect(primaryText_, &QComboBox::activated, this, primary);
    connect(primaryText_->lineEdit(), &QLineEdit::textEdited, this, primary);
    // Shown when the alternation next comes to it, typed or chosen.
    const auto secondary = [this] {
        if (!showing_)
            settings_.SetSecondaryText(secondaryText_->currentText());
    };
    connect(secondaryText_, &QComboBox::activated, this, secondary);
    connect(secondaryText_->lineEdit(), &QLineEdit::textEdited, this, secondary);
    // The interval, parameter and warning boxes listen only to activated, which setCurrentIndex in
    // Show does not emit, so they need no showing_ check.
    connect(interval_, &QComboBox::activated, this,
            [this](int index) { settings_.SetLine1IntervalIndex(index); });
    for (std::size_t i = 0; i < 3; ++i)
        connect(parameters_[i], &QComboBox::activated, this, [this, i](int parameter) {
            // i is captured by value to tell which of the three slots changed; the emitted index
            // is the chosen parameter, and the setter runs inside Guarded.
            Guarded([&] { settings_.SetDisplayParameter(static_cast<int>(i), parameter); });
        });
    // currentIndexChanged is also emitted by Show's setCurrentIndex, so for the tray box the
    // showing_ check is what keeps a model update from being written back.
    connect(trayHint_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!showing_)
            Guarded([&] { settings_.SetTrayHintIndex(index); });
    });
    connect(warningChoice_, &QComboBox::activated, this,
            [this](int choice) { settings_.SetWarningChoice(choice); });
    // Each model change reaches Show with the field that changed, and Show updates only the
    // controls for that field.
    connect(&settings_, &SettingsModel::changed, this, &DisplayPage::Show);
}

void DisplayPage::Show(SettingsField field)
{
    // True for this call only and restored on return; a nested Show triggered by a signal restores
    // it to true, so the outer call stays guarded.
    const QScopedValueRollback showing(showing_, true);
    switch (field) {
    case SettingsField::Line1Texts:
        // A Line1Texts change rewrites both boxes, since the field does not say which of the two
        // texts moved.
        ShowEditText(primaryText_, settings_.PrimaryText());
        ShowEditText(secondaryText_, settings_.SecondaryText());
        break;
    case SettingsField::Line1Interval:
        interval_->setCurrentIndex(settings_.Line1IntervalIndex());
        break;
    case SettingsField::DisplayParameters:
        for (std::size_t i = 0; i < 3; ++i)
            parameters_[i]->setCurrentIndex(settings_.DisplayParameter(static_cast<int>(i)));
        break;
    case SettingsField::TrayHint:
        trayHint_->setCurrentIndex(settings_.TrayHintIndex());
        break;
    case SettingsField::WarningChoice:
        warningChoice_->setCurrentIndex(settings_.WarningChoice());
        break;
    // Fields this page does not show are ignored.
    default:
        break;
    }
}

} // namespace koldan
