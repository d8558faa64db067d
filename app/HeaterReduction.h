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
};

class HeaterReduction {
public:
    // The count-down is the session's; its state goes to the state panel through the
    // session. owner gives the window-text colour.
    HeaterReduction(const HeaterControls& controls, HeaterCountdown& countdown, QWidget* owner);
    ~HeaterReduction();
    HeaterReduction(const HeaterReduction&) = delete;
    HeaterReduction& operator=(const HeaterReduction&) = delete;

    HeaterCountdown& Countdown() { return countdown_; }
    double ReductionTime() const { return countdown_.ReductionTime(); }

private:
    void ShowEffect(StatusLevel level);
    void ShowWindowText(QWidget* widget) const;

    HeaterControls controls_;
    QWidget* owner_;
    HeaterCountdown& countdown_;
};

} // namespace koldan
