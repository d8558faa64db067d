// A limit field: a whole number with spin buttons and no bounds. Only digits can be typed;
// negative limits are reached with the spin buttons, as on the unit's own panel.
#pragma once

#include <QSpinBox>

namespace koldan {

class LimitEdit final : public QSpinBox {
    Q_OBJECT
public:
    explicit LimitEdit(QWidget* parent = nullptr);

    // True while the user has emptied the field: it then changes no limit.
    bool IsEmpty() const { return cleanText().isEmpty(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QValidator::State validate(QString& input, int& pos) const override;
};

} // namespace koldan
