#include "link/ControllerPackets.h"

#include <exception>
#include <string>

namespace koldan {

namespace {
constexpr int kInitialReadPauseMs = 50;
}

ControllerPackets::ControllerPackets(PacketExchange& engine, SensorRecords& sensors)
    : engine_(engine), sensors_(sensors)
{
    engine_.SetParsers(this);
}

ControllerPackets::~ControllerPackets()
{
    engine_.SetParsers(nullptr);
}

template <typename Build> void ControllerPackets::Send(Build build)
{
    try {
        engine_.ExchangePacket(build());
    } catch (const std::exception& error) {
        engine_.Host().showMessage(std::string("Error: ") + error.what());
    }
}

void ControllerPackets::RequestStatus()
{
    Send([] { return ReadRequest(1); });
}

void ControllerPackets::ReadInitialPackets()
{
    for (std::uint8_t number :
         {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}, std::uint8_t{6}}) {
        Send([number] { return ReadRequest(number); });
        if (pause)
            pause(kInitialReadPauseMs);
    }
}

void ControllerPackets::WriteConfigPacket()
{
    // Until packet 02 has been read the record is all zeros: never send that to the unit.
    if (Config.OperationHours <= 0)
        return;
    Send([this] { return ConfigPacket(Config); });
}

void ControllerPackets::WriteFanBootPacket()
{
    Send([this] { return FanBootPacket(FanBoot); });
}

void ControllerPackets::SendLine1Primary(std::string_view text)
{
    Send([text] { return LinePacket(6, text); });
}

void ControllerPackets::SendLine1Secondary(std::string_view text)
{
    Send([text] { return LinePacket(6, text); });
}

void ControllerPackets::SendLine2(std::string_view text)
{
    Send([text] { return LinePacket(7, text); });
}

void ControllerPackets::BlankDisplay()
{
    Send([] { return LinePacket(6, {}); });
    Send([] { return LinePacket(7, {}); });
}

void ControllerPackets::SendShutdownCommand()
{
    Send([] { return ReadRequest(kShutdownCommand); });
}

void ControllerPackets::ComDataPacket1Packet(const PacketData& data)
{
    const DecodedStatus decoded = DecodeStatus(data);
    Status.SystemState = decoded.systemState;
    Status.FrontFanRpm = decoded.frontFanRpm;
    Status.RearFanRpm = decoded.rearFanRpm;
    for (int i = 0; i < 5; ++i)
        sensors_[i].temperature.store(decoded.temperatures[i], std::memory_order_relaxed);
    // An absent sensor stays "N/A" for the rest of the run: its location choice is locked.
    for (int i = 1; i < 5; ++i)
        if (decoded.temperatures[i] == AbsentReading)
            sensors_[i].name = QStringLiteral("N/A");
    if (onStatusParsed)
        onStatusParsed();
}

void ControllerPackets::ComDataPacket2Packet(const PacketData& data)
{
    DecodeConfig(data, Config);
    if (onConfigParsed) {
        try {
            onConfigParsed(Config.OperationHours);
        } catch (const std::exception&) {
            // the caption is a convenience; the record is what counts
        }
    }
}

void ControllerPackets::ComDataPacket3Packet(const PacketData& data)
{
    DecodeFanBoot(data, FanBoot);
}

void ControllerPackets::ComDataPacket6Packet(const PacketData& data)
{
    Line1Echo = data;
}

void ControllerPackets::ComDataPacket7Packet(const PacketData& data)
{
    Line2Echo = data;
}

} // namespace koldan
