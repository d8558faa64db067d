#include "session/DisplayComposer.h"

#include "display/DisplayLine1.h"
#include "display/DisplayLine2.h"
#include "link/ControllerPackets.h"
#include "platform/Guard.h"
#include "session/SettingsModel.h"

namespace koldan {

namespace {
constexpr int kUnsetIntervalMs = 50000000; // until the settings choose one
constexpr int kNeverIntervalMs = 9999999;
} // namespace

// speedUp_ is clamped to at least 1, so FollowInterval never divides by zero; a 0 or -3 becomes 1.
DisplayComposer::DisplayComposer(SettingsModel& settings, ControllerPackets& packets,
                                 const std::array<SensorRecord, 5>& sensors,
                                 const std::atomic<std::int32_t>& speed,
                                 const std::atomic<std::int32_t>& load, int speedUp,
                                 QObject* parent)
    : QObject(parent), settings_(settings), packets_(packets), sensors_(sensors), speed_(speed),
      load_(load), speedUp_(std::max(speedUp, 1))
{
    line1Timer_.setObjectName("DisplayIntervalTimer");
    line1Timer_.setInterval(kUnsetIntervalMs);
    // Asks Qt for millisecond accuracy, so the alternation keeps its chosen period.
    line1Timer_.setTimerType(Qt::PreciseTimer);
    connect(&line1Timer_, &QTimer::timeout, this, [this] { Guarded([this] { OnLine1Tick(); }); });
    connect(&settings_, &SettingsModel::changed, this, [this](SettingsField field) {
        if (field == SettingsField::Line1Interval)
            FollowInterval();
    });
    connect(&settings_, &SettingsModel::edited, this, [this](SettingsField field) {
        if (field == SettingsField::DisplayParameters)
            Guarded([this] { SendLine2(); }); // the user's new choice shows at once
    });
}

void DisplayComposer::FollowInterval()
{
    const int selected = settings_.Line1IntervalIndex();
    // Example: an interval of 10000 ms with speedUp_ 4 ticks every 2500 ms. Qt restarts a running
    // timer with the new interval; a stopped one stays stopped.
    if (const std::optional<int> interval = Line1IntervalMs(selected)) {
        line1Timer_.setInterval(*interval / speedUp_);
    } else if (selected == kLine1Never) { // stays stopped until the next start
        line1Timer_.setInterval(kNeverIntervalMs);
        line1Timer_.stop();
    }
}

void DisplayComposer::OnLine1Tick()
{
    if (primaryNext_)
        packets_.SendLine1Primary(DisplayBytes(settings_.PrimaryText()));
    else
        packets_.SendLine1Secondary(DisplayBytes(settings_.SecondaryText()));
    // Flipped after the send, so successive ticks show primary, secondary, primary and so on.
    primaryNext_ = !primaryNext_;
    Guarded([this] { settings_.StoreLine1Texts(); });
}

void DisplayComposer::SendLine2()
{
    DisplayLine2Values values;
    // Only three parameter slots are read, indices 0 to 2.
    for (int i = 0; i < 3; ++i)
        values.parameters[static_cast<std::size_t>(i)] = settings_.DisplayParameter(i);
    for (std::size_t i = 0; i < 5; ++i)
        values.temperatures[i] = sensors_[i].temperature.load();
    values.useCelsius = settings_.UseCelsius();
    values.displayTypeLetter = packets_.Config.DisplayTypeLetter;
    values.speed = speed_.load();
    values.load = load_.load();
    line2_ = ComposeLine2(values);
    packets_.SendLine2(line2_.toStdString());
}

} // namespace koldan
