// The "Display" page: the unit's two display lines, the tray icon's text and the warning
// action. It shows the settings model and hands every edit to it.
#pragma once

#include <QWidget>
#include <array>

class QComboBox;

namespace koldan {

class SettingsModel;
enum class SettingsField;

class DisplayPage final : public QWidget {
    Q_OBJECT
public:
    explicit DisplayPage(SettingsModel& settings, QWidget* parent = nullptr);

private:
    void Connect();
    void Show(SettingsField field);

    SettingsModel& settings_;
    bool showing_ = false;
    QComboBox* primaryText_ = nullptr;
    QComboBox* secondaryText_ = nullptr;
    QComboBox* interval_ = nullptr;
    std::array<QComboBox*, 3> parameters_{};
    QComboBox* trayHint_ = nullptr;
    QComboBox* warningChoice_ = nullptr;
};

} // namespace koldan
