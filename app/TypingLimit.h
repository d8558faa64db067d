// A limit on what the user types into a line, not on the text the program puts there: the
// program may show a longer text (the unit then shows its first characters), and the user
// may shorten it, but typing never makes a line longer than the limit.
#pragma once

#include <QValidator>

class QLineEdit;

namespace koldan {

class TypingLimit final : public QValidator {
public:
    TypingLimit(QLineEdit* edit, int maxLength);
    State validate(QString& input, int& position) const override;

private:
    QLineEdit* edit_;
    int maxLength_;
    mutable qsizetype shown_ = 0; // the length of the text last accepted
};

} // namespace koldan
