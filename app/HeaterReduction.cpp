/*
 * Wires the heater widgets to a HeaterCountdown held by reference. Slider moves go into the
 * countdown, and the countdown's signals update the slider, the timer panel, the effect label's
 * colour and whether the reduce label is enabled. ShowEffect colours the effect label by level.
 * For the Normal level it copies the owner window's text colours instead, so the label looks like
 * ordinary text.
 */
#include "app/HeaterReduction.h"

#include "app/Panels.h"
#include "app/StatusColours.h"
#include "platform/Guard.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

namespace koldan {

HeaterReduction::HeaterReduction(const HeaterControls& controls, HeaterCountdown& timer,
                                 QWidget* owner)
    : controls_(controls), owner_(owner), countdown_(timer)
{
    // The count-down panel looks like the state panel: green bold text on silver.
    QLabel* panel = controls_.HeatingTimerPanel;
    QFont bold = panel->font();
    bold.setBold(true);
    panel->setFont(bold);
    SetTextColour(panel, StatusColourGreen);
    SetBackgroundColour(panel, StatusColourSilver);

    QSlider* slider = controls_.HeatingSlider;
    // The lambda captures this pointer, not this object, and the countdown is the connection's
    // context, so it ends when the countdown is destroyed.
    HeaterCountdown* countdown = &countdown_;
    QObject::connect(slider, &QSlider::valueChanged, countdown, [countdown](int position) {
        Guarded([countdown, position] { countdown->MoveSlider(position); });
    });
    // The count-down has already followed its own move.
    QObject::connect(countdown, &HeaterCountdown::sliderMoved, slider, [slider](int position) {
        // Signals are blocked while the value is set, so valueChanged does not send the position
        // back into MoveSlider.
        const QSignalBlocker quiet(slider);
        slider->setValue(position);
    });
    QObject::connect(countdown, &HeaterCountdown::minutesChanged, panel,
                     [panel](const QString& text) { ShowText(panel, text, true); });
    QObject::connect(countdown, &HeaterCountdown::effectChanged, panel,
                     [this](StatusLevel level) { ShowEffect(level); });
    QObject::connect(countdown, &HeaterCountdown::reducingChanged, controls_.HeaterReduceLabel,
                     &QWidget::setEnabled);
}

HeaterReduction::~HeaterReduction() = default;

void HeaterReduction::ShowEffect(StatusLevel level)
{
    if (level == StatusLevel::Normal)
        ShowWindowText(controls_.EffectLabel); // full power looks like any caption
    else
        SetTextColour(controls_.EffectLabel, ColourOfLevel(level));
}

void HeaterReduction::ShowWindowText(QWidget* widget) const
{
    // The window's own text colours, for each state the label may be in.
    const QPalette& window = owner_->palette();
    QPalette palette = widget->palette();
    // All three colour groups are copied, so the label matches the window whether it is active,
    // inactive or disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, window.color(group, QPalette::WindowText));
        palette.setColor(group, QPalette::Text, window.color(group, QPalette::Text));
    }
    // The palette is assigned only on a real difference, avoiding a palette-change event and a
    // repaint when nothing changed.
    if (palette != widget->palette())
        widget->setPalette(palette);
}

} // namespace koldan
