/*
 * A combo box whose items hold Celsius text but are drawn through an optional conversion function.
 * ShownText maps one item's text through that function, or returns it unchanged when none is set.
 * The delegate uses it for the popup rows and paintEvent uses it for the closed box's label, so
 * both always agree. Setting a new function repaints the box at once.
 */
#include "app/BootTemperatureComboBox.h"

#include <QStylePainter>
#include <QStyledItemDelegate>

namespace koldan {

namespace {

class ShownTextDelegate final : public QStyledItemDelegate {
public:
    explicit ShownTextDelegate(BootTemperatureComboBox* box) : QStyledItemDelegate(box), box_(box)
    {}
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        // The popup passes the item's stored text, not its row, so the row is found again by text:
        // duplicate texts resolve to the first match, and a text not found gives -1, which
        // ShownText turns into an empty string.
        const int index = box_->findText(value.toString());
        return box_->ShownText(index);
    }

private:
    BootTemperatureComboBox* box_;
};

} // namespace

BootTemperatureComboBox::BootTemperatureComboBox(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new ShownTextDelegate(this));
}

void BootTemperatureComboBox::SetDisplayText(DisplayText display)
{
    display_ = std::move(display);
    update();
}

QString BootTemperatureComboBox::ShownText(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return display_ ? display_(itemText(index)) : itemText(index);
}

void BootTemperatureComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Only the label text is replaced; the rest of the option keeps the state initStyleOption
    // filled in, and the frame is drawn first so the label lands on top of it.
    option.currentText = ShownText(currentIndex());
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace koldan
