// The core's questions answered through the window's dialogs, each opened window-modal over
// the window; the answer comes when the user closes it.
#pragma once

#include "platform/Prompts.h"

#include <QPointer>
#include <QWidget>

namespace koldan {

class WindowPrompts final : public Prompts {
public:
    explicit WindowPrompts(QWidget* owner) : owner_(owner) {}

    void Tell(const QString& text) override;
    void AskToClearOperationLog(int sizeKB, Clock clock,
                                std::function<void(bool clear)> answered) override;
    void AskHeaterReductionMinutes(std::function<void(int minutes)> answered) override;

private:
    QPointer<QWidget> owner_;
};

} // namespace koldan
