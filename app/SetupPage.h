// The "Setup" page: the sensors' locations, directions and limits, and the fans. It shows
// the settings model and hands every edit to it.
#pragma once

#include <QWidget>
#include <array>

class QComboBox;
class QLabel;
class QSlider;

namespace koldan {

class LimitEdit;
class SettingsModel;
class UnitSession;
enum class SettingsField;

class SetupPage final : public QWidget {
    Q_OBJECT
public:
    explicit SetupPage(UnitSession& session, QWidget* parent = nullptr);

private:
    void BuildSensors();
    void BuildFans();
    void Connect();
    void Show(SettingsField field);
    void ShowLocations();
    void ShowLimits();
    void ShowFans();
    void SetRowUsable(int sensor, bool usable);
    void LimitEdited(int sensor, bool warning);

    UnitSession& session_;
    SettingsModel& settings_;
    bool showing_ = false; // the page is showing the model: no control reports an edit
    std::array<QComboBox*, 5> locations_{};  // [0] unused: sensor 1 is fixed
    std::array<QComboBox*, 5> directions_{}; // [0] unused
    std::array<LimitEdit*, 5> warningLimits_{};
    std::array<LimitEdit*, 5> shutdownLimits_{};
    std::array<QComboBox*, 2> fanModes_{};
    std::array<QSlider*, 2> fanSliders_{};
    QLabel* manualLabel_ = nullptr;
    QLabel* minLabel_ = nullptr;
    QLabel* maxLabel_ = nullptr;
};

} // namespace koldan
