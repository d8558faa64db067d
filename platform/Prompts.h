// How the core asks the user. A question returns at once; its answer comes later through its
// callback, exactly once and never from within the call, so that nothing waits for the user
// (least of all the unit's poll). The window answers through its dialogs; a run without one
// answers every question with its default.
#pragma once

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>
#include <functional>

namespace koldan {

Q_DECLARE_LOGGING_CATEGORY(lcPrompts)

class Prompts {
public:
    using Clock = std::function<QDateTime()>;

    virtual ~Prompts() = default;

    // Tells the user something that asks for no answer.
    virtual void Tell(const QString& text) = 0;
    // Offers to clear the operation log of this size now: answered(true) clears it. The user
    // may instead set a later reminder, dated by the clock.
    virtual void AskToClearOperationLog(int sizeKB, Clock clock,
                                        std::function<void(bool clear)> answered) = 0;
    // Warns that a heater below 70 % may damage the system and asks for how many minutes
    // (0 to 59) it may run so; 0 is no reduction.
    virtual void AskHeaterReductionMinutes(std::function<void(int minutes)> answered) = 0;
};

} // namespace koldan
