/*
 * Answers each question with its default and logs both under lcPrompts. The answer is delivered
 * through the event loop, so a callback never runs inside the call that asked.
 */
#include "platform/HeadlessPrompts.h"

#include <QCoreApplication>

namespace koldan {

namespace {

// Answered from the event loop, as a user would answer: the asker has returned by then.
template <typename Answer, typename Value> void AnswerLater(Answer answered, Value value)
{
    // Queued on the application object: the callback runs only once control is back in the event
    // loop, with the value captured by copy.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [answered = std::move(answered), value] { answered(value); },
        Qt::QueuedConnection);
}

} // namespace

void HeadlessPrompts::Tell(const QString& text)
{
    qCInfo(lcPrompts).noquote() << "Told:" << text;
}

void HeadlessPrompts::AskToClearOperationLog(int sizeKB, Clock /*clock*/,
                                             std::function<void(bool clear)> answered)
{
    qCInfo(lcPrompts).noquote() << QStringLiteral("Asked to clear the operation log (%1kb): "
                                                  "answered no, the log is kept")
                                       .arg(sizeKB);
    // Keeping the log needs no reminder, so the clock goes unused.
    AnswerLater(std::move(answered), false);
}

void HeadlessPrompts::AskHeaterReductionMinutes(std::function<void(int minutes)> answered)
{
    qCInfo(lcPrompts).noquote()
        << "Asked for how long the heater may run reduced: answered 0 minutes, not reduced";
    // 0 minutes means the heater is not reduced.
    AnswerLater(std::move(answered), 0);
}

} // namespace koldan
