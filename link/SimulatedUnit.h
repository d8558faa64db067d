// A software model of the unit's controller, plugged in beneath the controller-link layer in
// place of USB. It answers like a unit on the desk: the computer starts once the evaporator
// has reached the boot temperature; the unit reports its power-up and boot delay, then
// cools on toward about -40 °C. It records every frame it receives.
#pragma once

#include "link/ControllerTransport.h"
#include "link/PacketFormats.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koldan {

class SimulatedUnit final : public ControllerTransport {
public:
    SimulatedUnit();

    bool EnsureDriverInstalled() override { return true; }
    bool AnswersAtOnce() const override { return true; }
    bool OpenControllerLink() override;
    std::uint32_t TransferPair(const std::uint8_t* request, int length, std::uint8_t* answer,
                               int capacity) override;
    void ResetControllerPipe(std::uint8_t pipe) override;

    // What the unit has received, oldest first: one entry per request written.
    const std::vector<std::vector<std::uint8_t>>& Frames() const { return frames_; }
    const std::vector<std::uint8_t>& PipeResets() const { return pipeResets_; }
    void ClearRecording();

    // Called whenever the front-panel display changes.
    std::function<void()> onDisplayChanged;
    // What the front-panel display shows now (16 bytes each).
    std::string DisplayLine1() const;
    std::string DisplayLine2() const;

    // Scenario controls. A forced value holds until cleared.
    void ForceStateCode(std::optional<int> code) { forcedState_ = code; }
    void ForceTemperatureTenths(int sensor, std::optional<int> tenths);
    void ForceFanRpm(std::optional<int> front, std::optional<int> rear);
    void SetPresentAtOpen(bool present) { presentAtOpen_ = present; }
    void SetSilent(bool silent) { silent_ = silent; }
    // The next answers are cut or stretched to this many bytes (0: as the unit would).
    void SetAnswerLength(int length) { answerLength_ = length; }
    void SetNextAnswer(std::vector<std::uint8_t> answer) { nextAnswer_ = std::move(answer); }
    void Unplug() { plugged_ = false; }
    // Plugged in: present from now on, and a watch for the unit is told.
    void Plug();
    bool Plugged() const { return plugged_; }
    bool UnitAttached() const override { return plugged_; }
    bool WatchForUnit(std::function<void()> attached) override;
    void StopWatchingForUnit() override { attached_ = nullptr; }

    void SetOperationHours(int hours);
    const PacketData& ConfigData() const { return config_; }
    const PacketData& FanBootData() const { return fanBoot_; }
    void SetFanBootData(const PacketData& data) { fanBoot_ = data; }
    int StatusPolls() const { return polls_; }

private:
    std::vector<std::uint8_t> Answer(const std::uint8_t* request, int length);
    PacketData StatusData();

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
    int polls_ = 0;
    double evaporatorTenths_ = -330.0;
};

} // namespace koldan
