// A software model of the unit's controller, plugged in beneath the controller-link layer in
// place of USB. It answers like a unit on the desk: the computer starts once the evaporator
// has reached the boot temperature; the unit reports its power-up and boot delay, then
// cools on toward about -40 °C. It records every frame it receives.
//
// It may be driven from the exchange thread while the window or a test looks at it and
// changes its scenario from its own thread: every member is behind one lock.
#pragma once

#include "link/ControllerTransport.h"
#include "link/PacketFormats.h"

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace koldan {

class SimulatedUnit final : public ControllerTransport {
public:
    SimulatedUnit();

    bool EnsureDriverInstalled() override { return true; }
    bool OpenControllerLink() override;
    std::uint32_t TransferPair(const std::uint8_t* request, int length, std::uint8_t* answer,
                               int capacity) override;
    void ResetControllerPipe(std::uint8_t pipe) override;

    // What the unit has received, oldest first: one entry per request written. Copies, taken
    // under the lock, so they may be read while the unit is being driven.
    std::vector<std::vector<std::uint8_t>> Frames() const;
    std::vector<std::uint8_t> PipeResets() const;
    void ClearRecording();

    // Called whenever the front-panel display changes, on the thread that drives the unit
    // (the exchange thread, for a unit driven there) and without the lock held, so it may read
    // the lines below. Set it before the unit is first driven.
    std::function<void()> onDisplayChanged;
    // What the front-panel display shows now (16 bytes each).
    std::string DisplayLine1() const;
    std::string DisplayLine2() const;

    // Scenario controls. A forced value holds until cleared.
    void ForceStateCode(std::optional<int> code);
    void ForceTemperatureTenths(int sensor, std::optional<int> tenths);
    void ForceFanRpm(std::optional<int> front, std::optional<int> rear);
    void SetPresentAtOpen(bool present);
    void SetSilent(bool silent);
    // The next answers are cut or stretched to this many bytes (0: as the unit would).
    void SetAnswerLength(int length);
    void SetNextAnswer(std::vector<std::uint8_t> answer);
    // Each exchange takes this long before it is answered (or, silent, before its time-out),
    // as a unit on USB does: an exchange stays running while the caller asks for more.
    void SetExchangeDelay(int milliseconds);
    void Unplug();
    // Plugged in: present from now on, and a watch for the unit is told.
    void Plug();
    bool Plugged() const;
    bool UnitAttached() const override { return Plugged(); }
    bool WatchForUnit(std::function<void()> attached) override;
    void StopWatchingForUnit() override;

    void SetOperationHours(int hours);
    PacketData ConfigData() const;
    PacketData FanBootData() const;
    void SetFanBootData(const PacketData& data);
    int StatusPolls() const;

private:
    // With the lock held; displayChanged says whether a display line was written.
    std::vector<std::uint8_t> Answer(const std::uint8_t* request, int length, bool& displayChanged);
    PacketData StatusData();

    mutable std::mutex mutex_;
    std::function<void()> attached_;
    std::vector<std::vector<std::uint8_t>> frames_;
    std::vector<std::uint8_t> pipeResets_;
    PacketData config_{};
    PacketData fanBoot_{};
    PacketData line1_{};
    PacketData line2_{};
    std::optional<int> forcedState_;
    std::array<std::optional<int>, 5> forcedTenths_{};
    std::optional<int> forcedFront_;
    std::optional<int> forcedRear_;
    std::optional<std::vector<std::uint8_t>> nextAnswer_;
    bool presentAtOpen_ = true;
    bool opened_ = false;
    bool plugged_ = true;
    bool silent_ = false;
    int answerLength_ = 0;
    int exchangeDelayMs_ = 0;
    int polls_ = 0;
    double evaporatorTenths_ = -330.0;
};

} // namespace koldan
