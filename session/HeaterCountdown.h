// The heater control without its widgets: the slider lowers the heater's power, below 70 %
// only for a time the user confirms, and a per-minute count-down brings it back to 100 %.
// Nothing of it reaches the unit or the stored settings. What is to be shown is told
// through signals, as texts and levels; the view gives them their colours.
#pragma once

#include "status/StatusSnapshot.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace koldan {

class Prompts;

// Times are day counts since 30 December 1899 with the time of day as fraction.
// This moment, midnight of 24 October 2002, stands for "no reduction time left".
inline constexpr double ReductionBase = 37553.0;

// The minutes of a time, without a leading zero: "5 Min", "0 Min".
QString MinutesText(double reductionTime);

class HeaterCountdown final : public QObject {
    Q_OBJECT
public:
    // Slider positions are tenths of the full power, 0 to 10.
    static constexpr int kFullPower = 10;
    // Below this position the heater runs under 70 % and only for a confirmed time.
    static constexpr int kLowestFreePosition = 7;

    // modalDialogOpen is the flag shared with the other dialogs: while it is set, slider
    // moves change nothing; it is set from the question for the reduction time to its
    // answer. prompts asks that question.
    HeaterCountdown(Prompts& prompts, bool& modalDialogOpen, QObject* parent = nullptr);

    // The user moved the slider to this position.
    void MoveSlider(int position);
    // One minute of a running reduction has passed; the count-down's timer calls it.
    void Tick();
    // The program is ending: the count-down stops, and a late tick or answer does nothing.
    void Stop();

    int Position() const { return position_; }
    double ReductionTime() const { return reductionTime_; }
    bool Counting() const { return timer_.isActive(); }
    int TickInterval() const { return timer_.interval(); }
    // A minute shortened, for tests.
    void SetTickInterval(int milliseconds) { timer_.setInterval(milliseconds); }

signals:
    // The count-down moved the slider itself (back to 70 % or to 100 %).
    void sliderMoved(int position);
    // The remaining time, "5 Min"; shown at once.
    void minutesChanged(const QString& text);
    // "Heating Reduced" (a warning) or "Normal", shown in the state panel until the next
    // status evaluation.
    void stateChanged(const QString& text, koldan::StatusLevel level);
    // The power as a level: normal at 100 %, a warning from 70 % to 90 %, critical below.
    void effectChanged(koldan::StatusLevel level);
    // A reduction runs: the remaining time is live.
    void reducingChanged(bool reducing);

private:
    void Answered(int minutes);
    void ShowPosition();
    void SetSlider(int position);

    Prompts& prompts_;
    bool& modalDialogOpen_;
    QTimer timer_; // a child, found by name like the window's timers
    int position_ = kFullPower;
    double reductionTime_ = ReductionBase;
    bool stopped_ = false;
};

} // namespace koldan
