// What the unit's front panel shows: line 1 alternating between the user's two texts at the
// chosen interval, and line 2 with three live values, composed for every poll.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>

namespace koldan {

class ControllerPackets;
class SettingsModel;
struct SensorRecord;

class DisplayComposer final : public QObject {
    Q_OBJECT
public:
    DisplayComposer(SettingsModel& settings, ControllerPackets& packets,
                    const std::array<SensorRecord, 5>& sensors,
                    const std::atomic<std::int32_t>& speed, const std::atomic<std::int32_t>& load,
                    int speedUp = 1, QObject* parent = nullptr);

    // The alternation's timer: started with the session's ticks, stopped by a shutdown.
    QTimer& Line1Timer() { return line1Timer_; }
    // The next alternation shows the primary text.
    void ShowPrimaryNext() { primaryNext_ = true; }
    bool PrimaryNext() const { return primaryNext_; }
    // Sends the next text of line 1 and stores both texts.
    void OnLine1Tick();
    // Composes line 2 from the chosen values and sends it.
    void SendLine2();
    void SetLine2Text(const QByteArray& text) { line2_ = text; }

private:
    void FollowInterval();

    SettingsModel& settings_;
    ControllerPackets& packets_;
    const std::array<SensorRecord, 5>& sensors_;
    const std::atomic<std::int32_t>& speed_;
    const std::atomic<std::int32_t>& load_;
    int speedUp_; // tests run the alternation faster
    QTimer line1Timer_;
    bool primaryNext_ = true;
    QByteArray line2_;
};

} // namespace koldan
