// The boot temperature list: its entries are always degrees Celsius, drawn in the unit the
// user selected.
#pragma once

#include <QComboBox>
#include <functional>

namespace koldan {

class BootTemperatureComboBox final : public QComboBox {
    Q_OBJECT
public:
    // Turns an entry's Celsius text into the text shown.
    using DisplayText = std::function<QString(const QString& celsius)>;

    explicit BootTemperatureComboBox(QWidget* parent = nullptr);
    void SetDisplayText(DisplayText display);
    QString ShownText(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DisplayText display_;
};

} // namespace koldan
