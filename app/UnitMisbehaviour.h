// Controls beside the simulated unit's front panel that make the unit misbehave, so that
// the warning actions, the alarm and the shutdown count-down can be tried without hardware.
#pragma once

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace koldan {

class SimulatedUnit;

class UnitMisbehaviour final : public QGroupBox {
    Q_OBJECT
public:
    explicit UnitMisbehaviour(SimulatedUnit& unit, QWidget* parent = nullptr);

    QCheckBox* EvaporatorCheck = nullptr;
    QSpinBox* EvaporatorDegrees = nullptr;
    QComboBox* FaultCode = nullptr;
    QCheckBox* FrontFanStopped = nullptr;
    QCheckBox* RearFanStopped = nullptr;
    QCheckBox* Silent = nullptr;

private:
    void Apply();

    SimulatedUnit& unit_;
};

} // namespace koldan
