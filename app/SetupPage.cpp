/*
 * Builds the five-row temperature group and the fan group, and keeps both in step with
 * SettingsModel in each direction. User edits reach the model through signal handlers. Model
 * changes come back through Show, which holds showing_ true while it runs so that handlers
 * checking it ignore the signals raised by the page's own setters. Sensor 0 has a fixed location
 * and direction; sensors 1 to 4 have editable location lists and Higher/Lower lists. After every
 * session evaluation, ShowLocations reapplies the texts and greys absent sensors and unusable
 * rows.
 */
#include "app/SetupPage.h"

#include "app/ControlFactory.h"
#include "app/LimitEdit.h"
#include "app/Panels.h"
#include "platform/Guard.h"
#include "session/SettingsModel.h"
#include "session/UnitSession.h"
#include "settings/FanModes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace koldan {

namespace {
const QColor kOrangeText{229, 103, 1};
}

SetupPage::SetupPage(UnitSession& session, QWidget* parent)
    : QWidget(parent), session_(session), settings_(session.Settings())
{
    setObjectName("SetupPage");
    auto* layout = new QVBoxLayout(this);
    BuildSensors();
    BuildFans();
    layout->addStretch();
    Connect();
    for (int sensor = 2; sensor < 5; ++sensor)
        SetRowUsable(sensor, false); // rows 3 to 5 start greyed until a location is chosen
}

void SetupPage::BuildSensors()
{
    auto* box = Named<QGroupBox>("SetupTempGroupBox", "Temperatures");
    auto* grid = new QGridLayout(box);
    auto* warningLabel = Label("SetupAlm", "Warning");
    SetTextColour(warningLabel, kOrangeText);
    grid->addWidget(Label("SetupSensorLabel", "Sensor name/location"), 0, 0);
    grid->addWidget(Label("WhenLabel", "When"), 0, 1);
    grid->addWidget(warningLabel, 0, 2);
    grid->addWidget(Label("SetupShDn", "Shut-down"), 0, 3);

    auto* evaporator = Named<QLineEdit>("EvaporatorEdit", "Evaporator");
    auto* higher = Named<QLineEdit>("Sensor1Edit", "Higher");
    // Row one uses read-only edits instead of lists, so locations_[0] and directions_[0] stay
    // null; Connect starts at 1, and SetRowUsable checks directions_ for null.
    for (QLineEdit* fixed : {evaporator, higher}) {
        fixed->setReadOnly(true);
        SetBackgroundColour(fixed, palette().color(QPalette::Button)); // greyed: fixed
    }
    grid->addWidget(evaporator, 1, 0);
    grid->addWidget(higher, 1, 1);
    for (std::size_t i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        const int row = static_cast<int>(i) + 1;
        warningLimits_[i] = MakeLimitEdit("Sensor" + n + "Alm");
        shutdownLimits_[i] = MakeLimitEdit("Sensor" + n + "ShDn");
        if (i > 0) {
            locations_[i] =
                Choice("SetupSensorComboBox" + n, i == 1 ? kSensor2Locations : kSensorLocations, 0);
            // Editable with NoInsert: typed text is sent to the model but never added to the list.
            locations_[i]->setEditable(true);
            locations_[i]->setInsertPolicy(QComboBox::NoInsert);
            directions_[i] = Choice("Par" + n + "HighLow", {"Higher", "Lower"}, 0);
            grid->addWidget(locations_[i], row, 0);
            grid->addWidget(directions_[i], row, 1);
        }
        grid->addWidget(warningLimits_[i], row, 2);
        grid->addWidget(shutdownLimits_[i], row, 3);
    }
    layout()->addWidget(box);
}

void SetupPage::BuildFans()
{
    auto* box = Named<QGroupBox>("FanSetupGroupBox", "Fans");
    auto* fans = new QGridLayout(box);
    manualLabel_ = Label("ManualLabel", "Manual");
    minLabel_ = Label("FanMinLabel", "Min");
    maxLabel_ = Label("FanMaxLabel", "Max");
    fanModes_[0] = Choice("FrontFanModeComboBox", kFanModeNames, 0);
    fanModes_[1] = Choice("RearFanModeComboBox", kFanModeNames, 0);
    fanSliders_[0] = Named<QSlider>("FrontFanManual", Qt::Horizontal);
    fanSliders_[1] = Named<QSlider>("RearFanManual", Qt::Horizontal);
    for (QSlider* slider : fanSliders_) {
        slider->setRange(kManualSpeedMin, kManualSpeedMax);
        slider->setSingleStep(1);
        slider->setPageStep(100);
        slider->setValue(kManualSpeedMin);
        slider->setEnabled(false);
        ShowSliderThumb(slider, false); // no thumb until a manual mode is chosen
    }
    for (QLabel* label : {manualLabel_, minLabel_, maxLabel_})
        label->setEnabled(false);
    fans->addWidget(Label("PositionLabel", "Position"), 0, 0);
    fans->addWidget(Label("ModeLabel", "Mode"), 0, 1);
    fans->addWidget(minLabel_, 0, 2, Qt::AlignLeft);
    fans->addWidget(manualLabel_, 0, 3, Qt::AlignCenter);
    fans->addWidget(maxLabel_, 0, 4, Qt::AlignRight);
    fans->addWidget(Label("FrontPositionLabel", "Front"), 1, 0);
    fans->addWidget(fanModes_[0], 1, 1);
    fans->addWidget(fanSliders_[0], 1, 2, 1, 3);
    fans->addWidget(Label("RearPositionLabel", "Rear"), 2, 0);
    fans->addWidget(fanModes_[1], 2, 1);
    fans->addWidget(fanSliders_[1], 2, 2, 1, 3);
    layout()->addWidget(box);
}

void SetupPage::Connect()
{
    for (int i = 1; i < 5; ++i) {
        QComboBox* location = locations_[static_cast<std::size_t>(i)];
        // Besides the user-only signals, the showing_ check drops edits that arrive while Show or
        // ShowLocations is updating the controls.
        const auto edited = [this, i, location] {
            if (!showing_)
                Guarded([&] { settings_.SetSensorLocation(i, location->currentText()); });
        };
        // Only the user's own choices and typing count: the program sets these texts too.
        connect(location, &QComboBox::activated, this, edited);
        connect(location->lineEdit(), &QLineEdit::textEdited, this, edited);
        QComboBox* direction = directions_[static_cast<std::size_t>(i)];
        // Index 0 is "Higher" and index 1 is "Lower", matching the mapping used in Show.
        connect(direction, &QComboBox::activated, this,
                [this, i](int index) { settings_.SetHigher(i, index == 0); });
    }
    for (int i = 0; i < 5; ++i) {
        for (bool warning : {true, false}) {
            LimitEdit* field =
                (warning ? warningLimits_ : shutdownLimits_)[static_cast<std::size_t>(i)];
            // textChanged also fires on the page's own setValue, which is why LimitEdited returns
            // while showing_ is set.
            connect(field, &QSpinBox::textChanged, this,
                    [this, i, warning] { LimitEdited(i, warning); });
        }
    }
    for (std::size_t f = 0; f < 2; ++f) {
        const auto fan = static_cast<FanPosition>(f);
        connect(fanModes_[f], &QComboBox::activated, this,
                [this, fan](int mode) { Guarded([&] { settings_.SetFanMode(fan, mode); }); });
        // valueChanged also fires for setValue; ShowFans blocks it, and the showing_ check covers
        // any other change made while the page updates itself.
        connect(fanSliders_[f], &QSlider::valueChanged, this, [this, fan](int rpm) {
            if (!showing_)
                settings_.SetFanManualSpeed(fan, rpm);
        });
    }
    connect(&settings_, &SettingsModel::changed, this, &SetupPage::Show);
    // What the unit reports absent is locked, and shown as such after every evaluation.
    connect(&session_, &UnitSession::evaluated, this, [this] { ShowLocations(); });
}

// An empty field clears the limit. For example, emptying Sensor3Alm calls SetWarningLimit(2,
// nullopt).
void SetupPage::LimitEdited(int sensor, bool warning)
{
    if (showing_)
        return;
    const LimitEdit* field =
        (warning ? warningLimits_ : shutdownLimits_)[static_cast<std::size_t>(sensor)];
    const std::optional<int> limit =
        field->IsEmpty() ? std::nullopt : std::optional<int>(field->value());
    if (warning)
        settings_.SetWarningLimit(sensor, limit);
    else
        settings_.SetShutdownLimit(sensor, limit);
}

void SetupPage::Show(SettingsField field)
{
    // The rollback restores the previous value, so the nested ShowLocations leaves showing_ true
    // until this call returns.
    const QScopedValueRollback showing(showing_, true);
    switch (field) {
    case SettingsField::SensorLocation:
        ShowLocations();
        break;
    case SettingsField::HigherLower:
        for (int i = 1; i < 5; ++i)
            directions_[static_cast<std::size_t>(i)]->setCurrentIndex(settings_.Higher(i) ? 0 : 1);
        break;
    case SettingsField::Limits:
        ShowLimits();
        break;
    case SettingsField::Fans:
        ShowFans();
        break;
    default:
        break;
    }
}

void SetupPage::ShowLocations()
{
    const QScopedValueRollback showing(showing_, true);
    for (int i = 1; i < 5; ++i) {
        QComboBox* location = locations_[static_cast<std::size_t>(i)];
        const QString text = settings_.SensorLocation(i);
        // Setting the same text again would move the cursor of a user typing a location.
        if (location->currentText() != text)
            location->setEditText(text);
        const bool absent = settings_.SensorAbsent(i);
        SetUsable(location, !absent);
        SetRowUsable(i, settings_.RowUsable(i));
    }
}

void SetupPage::ShowLimits()
{
    for (int i = 0; i < 5; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const std::pair<LimitEdit*, std::optional<int>> fields[] = {
            {warningLimits_[index], settings_.WarningLimit(i)},
            {shutdownLimits_[index], settings_.ShutdownLimit(i)}};
        // ShowLimits runs only under Show, so setValue's textChanged is ignored. A field is set
        // only when the model holds a limit and the field differs; a missing limit leaves the
        // field as the user left it.
        for (const auto& [field, limit] : fields)
            if (limit && (field->IsEmpty() || field->value() != *limit))
                field->setValue(*limit);
    }
}

void SetupPage::ShowFans()
{
    for (std::size_t f = 0; f < 2; ++f) {
        const auto fan = static_cast<FanPosition>(f);
        // setCurrentIndex does not emit activated, so this does not call SetFanMode again.
        fanModes_[f]->setCurrentIndex(settings_.FanMode(fan));
        const bool manual = settings_.FanMode(fan) == FanManual;
        fanSliders_[f]->setEnabled(manual);
        ShowSliderThumb(fanSliders_[f], manual);
        // Showing a preset's speeds on the slider is no manual change.
        const QSignalBlocker quiet(fanSliders_[f]);
        fanSliders_[f]->setValue(settings_.FanSliderPosition(fan));
    }
    // The shared Min, Manual and Max labels are usable while either fan is in manual mode.
    const bool anyManual = fanSliders_[0]->isEnabled() || fanSliders_[1]->isEnabled();
    for (QLabel* label : {manualLabel_, minLabel_, maxLabel_})
        label->setEnabled(anyManual);
}

void SetupPage::SetRowUsable(int sensor, bool usable)
{
    const auto index = static_cast<std::size_t>(sensor);
    // Sensor 0 has no direction list, so its row greys only the two limit fields.
    if (directions_[index])
        SetUsable(directions_[index], usable);
    SetUsable(warningLimits_[index], usable);
    SetUsable(shutdownLimits_[index], usable);
}

} // namespace koldan
