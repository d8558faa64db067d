#include "app/HeaterReduction.h"

#include "app/HeaterReductionDialog.h"
#include "app/Panels.h"
#include "app/StatusColours.h"

#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <cmath>
#include <memory>

namespace koldan {

namespace {

constexpr qint64 kMsecsPerDay = 86400000;
const QDate kDayZero{1899, 12, 30};

// Below this position the heater runs under 70 % and only for a confirmed time.
constexpr int kLowestFreePosition = 7;
constexpr int kFullPower = 10;

// One minute in single precision is a hair longer than an exact minute, so that a reduction
// of N minutes is used up by exactly N ticks instead of leaving a sliver for one more.
const double kOneMinute = static_cast<double>(1.0f / 1440.0f);

} // namespace

double DaysOf(const QDateTime& moment)
{
    return static_cast<double>(kDayZero.daysTo(moment.date())) +
           static_cast<double>(moment.time().msecsSinceStartOfDay()) / kMsecsPerDay;
}

QDateTime MomentOf(double days)
{
    const double whole = std::floor(days);
    const auto msecs = static_cast<int>(std::llround((days - whole) * kMsecsPerDay));
    // Counted in UTC: a local clock's daylight-saving jumps would shift the minutes.
    return QDateTime(kDayZero.addDays(static_cast<qint64>(whole)), QTime(0, 0), Qt::UTC)
        .addMSecs(msecs);
}

QString MinutesText(double reductionTime)
{
    // Rounded to the millisecond as a clock would show it: the countdown's longer minutes
    // leave a remainder a few microseconds short of the whole minute.
    const double timeOfDay = std::abs(reductionTime - std::trunc(reductionTime));
    const qint64 msecs = std::llround(timeOfDay * kMsecsPerDay);
    return QString::number(msecs / 60000 % 60) + QStringLiteral(" Min");
}

HeaterReduction::HeaterReduction(const HeaterControls& controls, bool& modalDialogOpen,
                                 QWidget* owner)
    : controls_(controls), modalDialogOpen_(modalDialogOpen), owner_(owner)
{
    // The countdown panel looks like the state panel: green bold text on silver.
    QLabel* panel = controls_.HeatingTimerPanel;
    QFont bold = panel->font();
    bold.setBold(true);
    panel->setFont(bold);
    SetTextColour(panel, StatusColourGreen);
    SetBackgroundColour(panel, StatusColourSilver);
}

void HeaterReduction::HeatingSliderChange()
{
    if (modalDialogOpen_)
        return;
    QSlider* slider = controls_.HeatingSlider;
    QTimer* countDown = controls_.HeatingCountDownTimer;

    if (slider->value() < kLowestFreePosition && reductionTime_ == ReductionBase) {
        auto dialog =
            std::make_unique<HeaterReductionDialog>(owner_, reductionTime_, modalDialogOpen_);
        modalDialogOpen_ = true;
        if (BeforeDialogShown)
            BeforeDialogShown(*dialog);
        dialog->exec();
    }

    if (reductionTime_ > ReductionBase) {
        if (!countDown->isActive())
            countDown->start();
        ShowText(controls_.HeatingTimerPanel, MinutesText(reductionTime_), true);
        controls_.HeaterReduceLabel->setEnabled(true);
        ShowState(QStringLiteral("Heating Reduced"), StatusColourOrange);
    } else {
        ShowWindowText(controls_.EffectLabel);
        countDown->stop();
        if (slider->value() < kLowestFreePosition)
            slider->setValue(kLowestFreePosition); // runs this handler again, nested
        ShowState(QStringLiteral("Normal"), StatusColourGreen);
    }

    const int position = slider->value();
    if (position < kLowestFreePosition) {
        SetTextColour(controls_.EffectLabel, StatusColourRed);
    } else if (position < kFullPower) {
        SetTextColour(controls_.EffectLabel, StatusColourOrange);
    } else {
        ShowWindowText(controls_.EffectLabel);
        // Back at full power a reduction that was running ends here: the state panel says so
        // instead of the "Heating Reduced" just shown above.
        if (reductionTime_ > ReductionBase)
            ShowState(QStringLiteral("Normal"), StatusColourGreen);
        reductionTime_ = ReductionBase;
        countDown->stop();
        ShowText(controls_.HeatingTimerPanel, MinutesText(reductionTime_), true);
        controls_.HeaterReduceLabel->setEnabled(false);
    }
}

void HeaterReduction::HeatingCountDownTimerTimer()
{
    if (reductionTime_ > ReductionBase) {
        reductionTime_ -= kOneMinute;
        ShowText(controls_.HeatingTimerPanel, MinutesText(reductionTime_), true);
    }
    if (reductionTime_ <= ReductionBase) {
        controls_.HeatingCountDownTimer->stop();
        // The nested slider change shows "Normal" and "0 Min".
        controls_.HeatingSlider->setValue(kFullPower);
        reductionTime_ = ReductionBase;
        controls_.HeaterReduceLabel->setEnabled(false);
    }
}

void HeaterReduction::ShowState(const QString& text, const QColor& colour)
{
    QLabel* panel = controls_.SystemStatPanel;
    ShowText(panel, text);
    SetTextColour(panel, colour);
    panel->repaint();
}

void HeaterReduction::ShowWindowText(QWidget* widget) const
{
    // The window's own text colours, for each state the label may be in.
    const QPalette& window = owner_->palette();
    QPalette palette = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, window.color(group, QPalette::WindowText));
        palette.setColor(group, QPalette::Text, window.color(group, QPalette::Text));
    }
    if (palette != widget->palette())
        widget->setPalette(palette);
}

} // namespace koldan
