#include "app/TypingLimit.h"

#include <QLineEdit>

namespace koldan {

TypingLimit::TypingLimit(QLineEdit* edit, int maxLength)
    : QValidator(edit), edit_(edit), maxLength_(maxLength)
{
    edit->setValidator(this);
}

QValidator::State TypingLimit::validate(QString& input, int&) const
{
    // The edit still holds the text before the change.
    const bool fits = input.size() <= maxLength_ || input.size() <= edit_->text().size();
    return fits ? Acceptable : Invalid;
}

} // namespace koldan
