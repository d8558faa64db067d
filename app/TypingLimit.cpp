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
    // A text the program sets leaves the edit unmodified; an edit by the user may keep or
    // shorten a longer text but not lengthen it past the limit.
    const bool fits = !edit_->isModified() || input.size() <= maxLength_ || input.size() <= shown_;
    if (!fits)
        return Invalid;
    shown_ = input.size();
    return Acceptable;
}

} // namespace koldan
