// The heater control: the slider lowers the heater's power, below 70 % only for a time the
// user confirms in a warning dialog, and a per-minute countdown brings it back to 100 %.
// Nothing of it reaches the unit or the stored settings; it lives in the window.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

class QLabel;
class QSlider;
class QTimer;
class QWidget;

namespace koldan {

class HeaterReductionDialog;

// Times are day counts since 30 December 1899 with the time of day as fraction.
// This moment, midnight of 24 October 2002, stands for "no reduction time left".
inline constexpr double ReductionBase = 37553.0;

double DaysOf(const QDateTime& moment);
QDateTime MomentOf(double days);
// The minutes of a time, without a leading zero: "5 Min", "0 Min".
QString MinutesText(double reductionTime);

struct HeaterControls {
    QSlider* HeatingSlider = nullptr;
    QLabel* EffectLabel = nullptr;
    QLabel* HeaterReduceLabel = nullptr;
    QLabel* HeatingTimerPanel = nullptr;
    QTimer* HeatingCountDownTimer = nullptr;
    QLabel* SystemStatPanel = nullptr;
};

class HeaterReduction {
public:
    // modalDialogOpen is the window's flag shared with its other modal dialogs; the warning
    // dialog is created as a child of owner.
    HeaterReduction(const HeaterControls& controls, bool& modalDialogOpen, QWidget* owner);

    void HeatingSliderChange();
    void HeatingCountDownTimerTimer();

    double ReductionTime() const { return reductionTime_; }

    // Called with each warning dialog after it is built and before it runs modally: lets a
    // caller without a user (tests, automation) answer it.
    std::function<void(HeaterReductionDialog&)> BeforeDialogShown;

private:
    void ShowState(const QString& text, const QColor& colour);
    void ShowWindowText(QWidget* widget) const;

    HeaterControls controls_;
    bool& modalDialogOpen_;
    QWidget* owner_;
    double reductionTime_ = ReductionBase;
};

} // namespace koldan
