/*
 * Builds the System page's panels once, then changes them only in answer to the session's signals:
 * each evaluated snapshot, the state panel's own text and blink, each processor pass, and
 * sensor-location edits in the settings model. ShowEvaluation hands a snapshot either to
 * ShowSilentUnit, when the unit is not answering or its reading is stale, or to the per-sensor and
 * per-fan updates. Row visibility is state that several methods share. Rows 2 to 5 start hidden,
 * ShowSensorRows shows the connected ones, FollowLocations shows or hides rows 3 to 5 by location,
 * and ShowSilentUnit leaves hidden rows as they are.
 */
#include "app/SystemPage.h"

#include "app/ControlFactory.h"
#include "app/LoadStripChart.h"
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "session/SettingsModel.h"
#include "session/UnitSession.h"
#include "status/Conversions.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace koldan {

namespace {
const QString kUnknownValue = QStringLiteral("--");
} // namespace

SystemPage::SystemPage(UnitSession& session, QWidget* parent) : QWidget(parent), session_(session)
{
    setObjectName("SystemPage");
    Build();
    connect(&session_, &UnitSession::evaluated, this, &SystemPage::ShowEvaluation);
    connect(&session_, &UnitSession::panelTextChanged, this, &SystemPage::ShowPanel);
    // The blink alternates the state text between red and silver; silver is also the panel's
    // background, so on the silver half the text disappears.
    connect(&session_, &UnitSession::panelBlinked, this, [this](bool red) {
        SetTextColour(statePanel_, red ? StatusColourRed : StatusColourSilver);
    });
    connect(&session_, &UnitSession::cpuPass, this, &SystemPage::ShowCpuPass);
    // Only sensor-location edits change this page; every other field is ignored here.
    connect(&session_.Settings(), &SettingsModel::edited, this, [this](SettingsField field) {
        if (field == SettingsField::SensorLocation)
            FollowLocations();
    });
}

void SystemPage::Build()
{
    auto* layout = new QVBoxLayout(this);

    auto* overallBox = Named<QGroupBox>("OverallGroupBox", "Overall");
    auto* overall = new QGridLayout(overallBox);
    // The state panel starts as green bold text on silver, and keeps that until the first panel
    // text or evaluation arrives.
    statePanel_ = MakePanel("Initializing", overallBox, "SystemStatPanel", 260);
    QFont bold = statePanel_->font();
    bold.setBold(true);
    statePanel_->setFont(bold);
    SetTextColour(statePanel_, StatusColourGreen);
    SetBackgroundColour(statePanel_, StatusColourSilver);
    cpuSpeed_ = MakePanel("MHz ", overallBox, "CPUSpeedLoadPanel", 260);
    cpuSpeed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    loadGraph_ = Named<LoadStripChart>("CPULoadGraph");
    loadGraph_->setMinimumSize(220, 48);
    overall->addWidget(Label("StatusLabel", "Status"), 0, 0);
    overall->addWidget(statePanel_, 0, 1);
    overall->addWidget(Label("SpeedLoadLabel", "CPU speed"), 1, 0);
    overall->addWidget(cpuSpeed_, 1, 1);
    overall->addWidget(Label("LoadLabel", "CPU load"), 2, 0);
    overall->addWidget(loadGraph_, 2, 1);
    layout->addWidget(overallBox);

    auto* tempBox = Named<QGroupBox>("TempGroupBox", "Temperatures");
    auto* temps = new QGridLayout(tempBox);
    // These are the starting names only; an evaluation or a location edit replaces the names of
    // rows 2 to 5.
    const QStringList locations{"Evaporator", "Ambient", "Optional", "Optional", "Optional"};
    for (std::size_t i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        names_[i] = MakePanel(locations[static_cast<qsizetype>(i)], tempBox, "ShowSensor" + n, 170);
        temperatures_[i] = MakePanel(kUnknownValue, tempBox, "Temp" + n, 170);
        states_[i] = MakePanel("", tempBox, "TempStat" + n, 170);
        const int row = static_cast<int>(i);
        temps->addWidget(names_[i], row, 0);
        temps->addWidget(temperatures_[i], row, 1);
        temps->addWidget(states_[i], row, 2);
        // Only row 1 is visible from the start; the other rows wait for a snapshot or a location
        // to show them.
        if (i > 0)
            for (QLabel* panel : {names_[i], temperatures_[i], states_[i]})
                panel->hide();
    }
    layout->addWidget(tempBox);

    auto* fanBox = Named<QGroupBox>("FanGroupBox", "Fans");
    auto* fans = new QGridLayout(fanBox);
    const QStringList fanNames{"Front (Condenser)", "Rear  (Exhaust)"};
    for (std::size_t f = 0; f < 2; ++f) {
        const QString n = QString::number(f + 1);
        // No reading before the first answer: "0 RPM" would say the fans stand still.
        fanSpeeds_[f] = MakePanel(kUnknownValue, fanBox, "FanRPM" + n, 170);
        fanStates_[f] = Label("Fan" + n + "StatusLabel", kUnknownValue);
        // Opaque, so that a changed text repaints the label alone, not the tab behind it.
        fanStates_[f]->setAutoFillBackground(true);
        FixSize(fanStates_[f], 170);
        const int row = static_cast<int>(f);
        fans->addWidget(Label("Fan" + n + "Label", fanNames[row]), row, 0);
        fans->addWidget(fanSpeeds_[f], row, 1);
        fans->addWidget(fanStates_[f], row, 2);
    }
    layout->addWidget(fanBox);
    layout->addStretch();
}

void SystemPage::ShowPanel(const QString& text, StatusLevel level)
{
    ShowText(statePanel_, text);
    SetTextColour(statePanel_, ColourOfLevel(level));
    // repaint() paints at once instead of queueing an update, so the new text is on screen before
    // control returns to the event loop.
    statePanel_->repaint();
}

void SystemPage::ShowEvaluation(const StatusSnapshot& snapshot)
{
    // A silent or stale unit takes precedence: no sensor or fan row is updated from such a
    // snapshot.
    if (snapshot.link != UnitLink::Answering || snapshot.stale) {
        ShowSilentUnit(snapshot);
        return;
    }
    // The state texts of all five sensors are set, including rows that are hidden at the time.
    for (std::size_t i = 0; i < 5; ++i) {
        const SensorSnapshot& sensor = snapshot.sensors[i];
        ShowText(states_[i], sensor.stateText);
        SetTextColour(states_[i], ColourOfLevel(sensor.level));
    }
    ShowText(statePanel_, snapshot.stateText);
    SetTextColour(statePanel_, ColourOfLevel(snapshot.level));
    ShowSensorRows(snapshot);
    ShowFanRows(snapshot);
}

void SystemPage::ShowSensorRows(const StatusSnapshot& snapshot)
{
    // Row 1 is never hidden, and its name is set back to "Evaporator" on each evaluation.
    ShowText(names_[0], "Evaporator");
    ShowText(temperatures_[0], TemperatureText(snapshot.sensors[0].celsius, snapshot.useCelsius),
             true);
    for (std::size_t i = 1; i < 5; ++i) {
        const SensorSnapshot& sensor = snapshot.sensors[i];
        // A disconnected sensor's row is hidden and its three panels are emptied; a connected
        // sensor's row is shown with the name from the snapshot, which overrides any name
        // FollowLocations set.
        for (QLabel* panel : {names_[i], temperatures_[i], states_[i]}) {
            panel->setVisible(sensor.connected);
            if (!sensor.connected)
                ShowText(panel, QString());
        }
        if (sensor.connected) {
            ShowText(names_[i], sensor.name);
            ShowText(temperatures_[i], TemperatureText(sensor.celsius, snapshot.useCelsius), true);
        }
    }
}

void SystemPage::ShowFanRows(const StatusSnapshot& snapshot)
{
    for (std::size_t f = 0; f < 2; ++f) {
        const FanSnapshot& fan = snapshot.fans[f];
        if (!fan.readable)
            continue; // no valid reading: keep what is shown
        // A fan standing still is the warning the session decided ("Stopped").
        ShowText(fanSpeeds_[f], QString::number(fan.rpm) + " RPM");
        ShowText(fanStates_[f], fan.statusText);
        SetTextColour(fanStates_[f], ColourOfLevel(fan.level));
    }
}

// Rows that are visible get "--" in the plain window-text colour, so no level colour is left over
// from the last answer; both fan rows are always reset because they are never hidden.
void SystemPage::ShowSilentUnit(const StatusSnapshot& snapshot)
{
    // A pending shutdown keeps its blink; otherwise silence shows in the orange of a warning.
    ShowText(statePanel_, snapshot.stateText);
    if (!snapshot.shutdownPending)
        SetTextColour(statePanel_, StatusColourOrange);
    const QColor plain = palette().color(QPalette::WindowText);
    for (std::size_t i = 0; i < 5; ++i) {
        if (temperatures_[i]->isHidden())
            continue; // an absent sensor stays hidden
        ShowText(temperatures_[i], kUnknownValue);
        ShowText(states_[i], kUnknownValue);
        SetTextColour(states_[i], plain);
    }
    for (std::size_t f = 0; f < 2; ++f) {
        for (QLabel* fan : {fanSpeeds_[f], fanStates_[f]}) {
            ShowText(fan, kUnknownValue);
            SetTextColour(fan, plain);
        }
    }
}

void SystemPage::ShowCpuPass(int speedMhz, int loadPercent)
{
    ShowText(cpuSpeed_, QString::number(speedMhz) + " MHz ");
    // Each processor pass adds one green load point and moves the chart on by one step.
    loadGraph_->AddPoint(loadPercent, QColor(0, 255, 0));
    loadGraph_->Advance();
}

void SystemPage::FollowLocations()
{
    // A location chosen on the Setup page shows here at once; rows 3 to 5 appear with it.
    const SettingsModel& settings = session_.Settings();
    // Index 0 is skipped because sensor 1 is fixed. An absent sensor is skipped entirely, so its
    // row keeps whatever state it had.
    for (int i = 1; i < 5; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const QString location = settings.SensorLocation(i);
        if (settings.SensorAbsent(i))
            continue;
        ShowText(names_[index], location);
        // Row 2 (index 1) gets only its name here, and its visibility is left to ShowSensorRows.
        // For rows 3 to 5, choosing kOptionalSensor hides the row, and any other location shows
        // it.
        if (i >= 2) {
            const bool fitted = location != kOptionalSensor;
            for (QLabel* panel : {names_[index], temperatures_[index], states_[index]})
                panel->setVisible(fitted);
        }
    }
}

} // namespace koldan
