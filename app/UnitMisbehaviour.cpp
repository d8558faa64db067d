/*
 * Builds a group of controls that override what the simulated unit reports: the evaporator
 * temperature, a fault code, a stopped front or rear fan, and silence. A change to any of the six
 * controls runs Apply, which sends all four overrides to the unit together, so after any change
 * the unit's overrides match every control and not just the one touched. A control left alone is
 * passed as no override (nullopt or false), which hands that value back to the simulation. Apply
 * is not run at construction, so until the first change the unit keeps its own overrides.
 */
#include "app/UnitMisbehaviour.h"

#include "link/SimulatedUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSpinBox>

namespace koldan {

namespace {

// The unit's fault codes with what the control centre calls them.
const std::pair<int, const char*> kFaults[] = {
    {80, "80 TO SLOW"},       {81, "81 RESTART DELAY"},        {82, "82 FAN FAILED"},
    {83, "83 SENSOR FAILED"}, {84, "84 CRITICAL TEMPERATURE"}, {85, "85 TEMPERATURE FAILURE"},
    {86, "86 STOP FAILURE"},  {87, "87 SWITCH ERROR"}};

} // namespace

UnitMisbehaviour::UnitMisbehaviour(SimulatedUnit& unit, QWidget* parent)
    : QGroupBox(QStringLiteral("Make the unit misbehave"), parent), unit_(unit)
{
    setObjectName("UnitMisbehaviour");
    EvaporatorCheck = new QCheckBox(QStringLiteral("Evaporator at"), this);
    EvaporatorDegrees = new QSpinBox(this);
    EvaporatorDegrees->setRange(-60, 99);
    EvaporatorDegrees->setSuffix(QStringLiteral(" °C"));
    // The spin box starts at 5, which Apply sends as 50 tenths once the check box is ticked.
    EvaporatorDegrees->setValue(5); // above the default shut-down limit of 0 °C
    auto* evaporator = new QHBoxLayout;
    evaporator->addWidget(EvaporatorCheck);
    evaporator->addWidget(EvaporatorDegrees);

    FaultCode = new QComboBox(this);
    // "none" carries -1 as its data; every listed code is 80 or more, so Apply's sign test tells
    // the two apart.
    FaultCode->addItem(QStringLiteral("none"), -1);
    for (const auto& [code, name] : kFaults)
        FaultCode->addItem(QString::fromUtf8(name), code);

    FrontFanStopped = new QCheckBox(QStringLiteral("Front fan stopped"), this);
    RearFanStopped = new QCheckBox(QStringLiteral("Rear fan stopped"), this);
    Silent = new QCheckBox(QStringLiteral("Stops answering"), this);

    auto* layout = new QFormLayout(this);
    layout->addRow(evaporator);
    layout->addRow(QStringLiteral("Fault code"), FaultCode);
    layout->addRow(FrontFanStopped);
    layout->addRow(RearFanStopped);
    layout->addRow(Silent);

    for (QCheckBox* box : {EvaporatorCheck, FrontFanStopped, RearFanStopped, Silent})
        connect(box, &QCheckBox::toggled, this, &UnitMisbehaviour::Apply);
    // This fires even while the check box is clear; Apply then still sends no override, so
    // changing the degrees alone has no effect.
    connect(EvaporatorDegrees, &QSpinBox::valueChanged, this, &UnitMisbehaviour::Apply);
    connect(FaultCode, &QComboBox::currentIndexChanged, this, &UnitMisbehaviour::Apply);
}

// Everything left alone goes back to what the simulation itself reports.
void UnitMisbehaviour::Apply()
{
    // The unit takes tenths of a degree: 5 °C is sent as 50 and -60 °C as -600.
    unit_.ForceTemperatureTenths(1, EvaporatorCheck->isChecked()
                                        ? std::optional<int>(EvaporatorDegrees->value() * 10)
                                        : std::nullopt);
    const int code = FaultCode->currentData().toInt();
    unit_.ForceStateCode(code >= 0 ? std::optional<int>(code) : std::nullopt);
    // A ticked box forces that fan to 0 rpm; a clear one lets the simulated speed through again.
    unit_.ForceFanRpm(FrontFanStopped->isChecked() ? std::optional<int>(0) : std::nullopt,
                      RearFanStopped->isChecked() ? std::optional<int>(0) : std::nullopt);
    unit_.SetSilent(Silent->isChecked());
}

} // namespace koldan
