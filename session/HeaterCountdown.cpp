#include "session/HeaterCountdown.h"

#include "platform/Guard.h"
#include "platform/Prompts.h"

#include <QPointer>
#include <cmath>

namespace koldan {

namespace {

constexpr qint64 kMsecsPerDay = 86400000;
constexpr int kMsecsPerMinute = 60000;

// One minute in single precision is a hair longer than an exact minute, so that a reduction
// of N minutes is used up by exactly N ticks instead of leaving a sliver for one more.
const double kOneMinute = static_cast<double>(1.0f / 1440.0f);

} // namespace

QString MinutesText(double reductionTime)
{
    // Rounded to the millisecond as a clock would show it: the count-down's longer minutes
    // leave a remainder a few microseconds short of the whole minute.
    const double timeOfDay = std::abs(reductionTime - std::trunc(reductionTime));
    const qint64 msecs = std::llround(timeOfDay * kMsecsPerDay);
    return QString::number(msecs / kMsecsPerMinute % 60) + QStringLiteral(" Min");
}

HeaterCountdown::HeaterCountdown(Prompts& prompts, bool& modalDialogOpen, QObject* parent)
    : QObject(parent), prompts_(prompts), modalDialogOpen_(modalDialogOpen), timer_(this)
{
    timer_.setObjectName("HeatingCountDownTimer");
    timer_.setInterval(kMsecsPerMinute);
    connect(&timer_, &QTimer::timeout, this, [this] { Guarded([this] { Tick(); }); });
}

void HeaterCountdown::MoveSlider(int position)
{
    position_ = position;
    if (modalDialogOpen_ || stopped_)
        return;
    if (position_ < kLowestFreePosition && reductionTime_ == ReductionBase) {
        // Nothing is reduced until the user has answered; the slider waits where it is.
        modalDialogOpen_ = true;
        try {
            prompts_.AskHeaterReductionMinutes([self = QPointer(this)](int minutes) {
                if (self)
                    self->Answered(minutes);
            });
        } catch (...) {
            modalDialogOpen_ = false;
            throw;
        }
        return;
    }
    ShowPosition();
}

void HeaterCountdown::Answered(int minutes)
{
    modalDialogOpen_ = false;
    if (stopped_)
        return;
    reductionTime_ = ReductionBase + static_cast<double>(minutes * kMsecsPerMinute) / kMsecsPerDay;
    Guarded([this] { ShowPosition(); });
}

void HeaterCountdown::ShowPosition()
{
    if (reductionTime_ > ReductionBase) {
        if (!timer_.isActive())
            timer_.start(); // a running count-down goes on undisturbed
        emit minutesChanged(MinutesText(reductionTime_));
        emit reducingChanged(true);
        emit stateChanged(QStringLiteral("Heating Reduced"), StatusLevel::Warning);
    } else {
        emit effectChanged(StatusLevel::Normal);
        timer_.stop();
        if (position_ < kLowestFreePosition)
            SetSlider(kLowestFreePosition); // runs this change again, nested
        emit stateChanged(QStringLiteral("Normal"), StatusLevel::Normal);
    }

    if (position_ < kLowestFreePosition) {
        emit effectChanged(StatusLevel::Critical);
    } else if (position_ < kFullPower) {
        emit effectChanged(StatusLevel::Warning);
    } else {
        emit effectChanged(StatusLevel::Normal);
        // Back at full power a reduction that was running ends here: the state panel says so
        // instead of the "Heating Reduced" just shown above.
        if (reductionTime_ > ReductionBase)
            emit stateChanged(QStringLiteral("Normal"), StatusLevel::Normal);
        reductionTime_ = ReductionBase;
        timer_.stop();
        emit minutesChanged(MinutesText(reductionTime_));
        emit reducingChanged(false);
    }
}

void HeaterCountdown::Tick()
{
    if (stopped_)
        return;
    if (reductionTime_ > ReductionBase) {
        reductionTime_ -= kOneMinute;
        emit minutesChanged(MinutesText(reductionTime_));
    }
    if (reductionTime_ <= ReductionBase) {
        timer_.stop();
        SetSlider(kFullPower); // the nested change shows "Normal" and "0 Min"
        reductionTime_ = ReductionBase;
        emit reducingChanged(false);
    }
}

void HeaterCountdown::Stop()
{
    stopped_ = true;
    timer_.stop();
}

void HeaterCountdown::SetSlider(int position)
{
    if (position == position_)
        return;
    emit sliderMoved(position);
    MoveSlider(position);
}

} // namespace koldan
