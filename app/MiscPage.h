// The "Misc." page: the logs, the operation hours, the boot temperature, the temperature unit
// and the heater (built, but not offered in this program).
#pragma once

#include <QWidget>
#include <memory>

class QGridLayout;
class QLabel;
class QRadioButton;

namespace koldan {

class BootTemperatureComboBox;
class HeaterReduction;
class LogFile;
class UnitSession;

class MiscPage final : public QWidget {
    Q_OBJECT
public:
    explicit MiscPage(UnitSession& session, QWidget* parent = nullptr);
    ~MiscPage() override;

private:
    void BuildLogs(QGridLayout* grid);
    QWidget* BuildHeater();
    void ViewLog(const LogFile* log);
    void ClearOperationLog();
    void ShowUnit();

    UnitSession& session_;
    QLabel* hours_ = nullptr;
    BootTemperatureComboBox* bootTemperature_ = nullptr;
    QRadioButton* celsius_ = nullptr;
    QRadioButton* fahrenheit_ = nullptr;
    std::unique_ptr<HeaterReduction> heater_;
};

} // namespace koldan
