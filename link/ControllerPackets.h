// The packets the host exchanges with the unit: builders that send them through the
// exchange engine, and the parsers the engine hands answers to.
#pragma once

#include "link/PacketExchange.h"
#include "link/PacketFormats.h"
#include "settings/SensorRecord.h"

#include <functional>
#include <string_view>

namespace koldan {

class ControllerPackets final : public PacketParsers {
public:
    ControllerPackets(PacketExchange& engine, SensorRecords& sensors);
    ~ControllerPackets() override;

    StatusRecord Status;
    ConfigRecord Config;
    FanBootRecord FanBoot;
    PacketData Line1Echo{};
    PacketData Line2Echo{};

    // Called after a status answer is stored; the window decides whether to evaluate it.
    std::function<void()> onStatusParsed;
    // Called after packet 02 is stored, with the unit's operation hours.
    std::function<void(int hours)> onConfigParsed;
    // The pause between the initial reads.
    std::function<void(int milliseconds)> pause;

    void RequestStatus();
    void ReadInitialPackets();
    void WriteConfigPacket();
    void WriteFanBootPacket();
    void SendLine1Primary(std::string_view text);
    void SendLine1Secondary(std::string_view text);
    void SendLine2(std::string_view text);
    void BlankDisplay();
    void SendShutdownCommand();

    void ComDataPacket1Packet(const PacketData& data) override;
    void ComDataPacket2Packet(const PacketData& data) override;
    void ComDataPacket3Packet(const PacketData& data) override;
    void ComDataPacket6Packet(const PacketData& data) override;
    void ComDataPacket7Packet(const PacketData& data) override;

private:
    template <typename Build> void Send(Build build);

    PacketExchange& engine_;
    SensorRecords& sensors_;
};

} // namespace koldan
