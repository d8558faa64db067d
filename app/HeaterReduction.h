// The heater control's widgets over its count-down (session/HeaterCountdown): the slider's
// moves go to the count-down, and what it tells is shown on the Misc. page's group and the
// state panel, in the window's colours.
#pragma once

#include "session/HeaterCountdown.h"

#include <memory>

class QLabel;
class QSlider;
class QWidget;

namespace koldan {

class Prompts;

struct HeaterControls {
    QSlider* HeatingSlider = nullptr;
    QLabel* EffectLabel = nullptr;
    QLabel* HeaterReduceLabel = nullptr;
    QLabel* HeatingTimerPanel = nullptr;
    QLabel* SystemStatPanel = nullptr;
};

class HeaterReduction {
public:
    // modalDialogOpen is the window's flag shared with its other dialogs; prompts asks for
    // the reduction time. owner gives the window-text colour.
    HeaterReduction(const HeaterControls& controls, Prompts& prompts, bool& modalDialogOpen,
                    QWidget* owner);
    ~HeaterReduction();
    HeaterReduction(const HeaterReduction&) = delete;
    HeaterReduction& operator=(const HeaterReduction&) = delete;

    HeaterCountdown& Countdown() { return *countdown_; }
    double ReductionTime() const { return countdown_->ReductionTime(); }

private:
    void ShowState(const QString& text, StatusLevel level);
    void ShowEffect(StatusLevel level);
    void ShowWindowText(QWidget* widget) const;

    HeaterControls controls_;
    QWidget* owner_;
    std::unique_ptr<HeaterCountdown> countdown_;
};

} // namespace koldan
