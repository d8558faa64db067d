// The questions of a run without a window: each gets its default answer (the log is not
// cleared, the heater not reduced), and the question and the answer are logged so that such
// a run leaves a trace of what it was asked.
#pragma once

#include "platform/Prompts.h"

namespace koldan {

class HeadlessPrompts final : public Prompts {
public:
    void Tell(const QString& text) override;
    void AskToClearOperationLog(int sizeKB, Clock clock,
                                std::function<void(bool clear)> answered) override;
    void AskHeaterReductionMinutes(std::function<void(int minutes)> answered) override;
};

} // namespace koldan
