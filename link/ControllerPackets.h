// The packets the host exchanges with the unit: builders that send them through the
// exchange engine, and the parsers the engine hands answers to.
#pragma once

#include "link/PacketExchange.h"
#include "link/PacketFormats.h"
#include "settings/SensorRecord.h"

#include <functional>
#include <string>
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
    // The texts last sent for the display's two lines (the unit shows their first 16 bytes).
    std::string SentLine1;
    std::string SentLine2;

    // Called after a status answer is stored; the window decides whether to evaluate it.
    std::function<void()> onStatusParsed;
    // Called after packet 02 is stored, with the unit's operation hours.
    std::function<void(int hours)> onConfigParsed;

    // Packets 02 and 03 carry the unit's own configuration: they are written back only once
    // they have been read, never filled with fields the program never had.
    bool ConfigRead() const { return configRead_; }
    bool FanBootRead() const { return fanBootRead_; }
    int StatusAnswers() const { return statusAnswers_; }

    // Each of these hands its frames to the engine; they go out in the order asked for, and
    // the records change when their answers arrive. Asked for inside a scheduled poll, they go
    // out before the steps waiting behind the poll. A write of the user's stored edit is
    // FrameKind::Owed, so that the exit still sends it.
    void RequestStatus();
    // Packets 01, 02, 03 and 06, with a pause after each.
    void ReadInitialPackets();
    // Reads packets 02 and 03 where they have not been read yet.
    void ReadMissingRecords();
    void WriteConfigPacket(FrameKind kind = FrameKind::Ordinary);
    void WriteFanBootPacket(FrameKind kind = FrameKind::Ordinary);
    void SendLine1Primary(std::string_view text, FrameKind kind = FrameKind::Ordinary);
    void SendLine1Secondary(std::string_view text);
    void SendLine2(std::string_view text);
    void BlankDisplay();
    // Ahead of everything waiting, and sent at exit too.
    void SendShutdownCommand();
    // Ends the exchanges for the exit: after what the unit is owed, packet 02 with the
    // operation hours (once read, and above 0), then both display lines blanked. When the
    // unit does not answer during the exit, those are given up and givenUp is told in a
    // sentence for the operation log, on the exchange thread (see PacketExchange).
    void FinishForExit(std::function<void(const std::string& text)> givenUp);

    void ComDataPacket1Packet(const PacketData& data) override;
    void ComDataPacket2Packet(const PacketData& data) override;
    void ComDataPacket3Packet(const PacketData& data) override;
    void ComDataPacket6Packet(const PacketData& data) override;
    void ComDataPacket7Packet(const PacketData& data) override;

private:
    bool ConfigWritable() const;
    template <typename Build> void Send(Build build, FrameKind kind = FrameKind::Ordinary);

    PacketExchange& engine_;
    SensorRecords& sensors_;
    bool configRead_ = false;
    bool fanBootRead_ = false;
    int statusAnswers_ = 0;
};

} // namespace koldan
