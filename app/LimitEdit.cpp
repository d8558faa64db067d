/*
 * A spin box over the full int range that takes only digits and editing keys from the keyboard and
 * accepts an empty text as unfinished.
 */
#include "app/LimitEdit.h"

#include <QKeyEvent>
#include <limits>

namespace koldan {

LimitEdit::LimitEdit(QWidget* parent) : QSpinBox(parent)
{
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setSingleStep(1);
    setAccelerated(true);
    setAutoFillBackground(true);
}

void LimitEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Keys without printable text, such as Backspace and the arrows, still reach the spin box.
    if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isDigit()) {
        event->ignore(); // a sign or any other character cannot be typed
        return;
    }
    QSpinBox::keyPressEvent(event);
}

QValidator::State LimitEdit::validate(QString& input, int& pos) const
{
    if (input.isEmpty())
        return QValidator::Intermediate;
    return QSpinBox::validate(input, pos);
}

} // namespace koldan
