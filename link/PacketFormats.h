// Frames exchanged with the unit's controller and the records that mirror them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace koldan {

// The record a caller hands to the exchange engine. A read request uses bytes 0..2,
// a data record all 28.
struct PacketRequest {
    std::array<std::uint8_t, 28> bytes{};
};

constexpr std::uint8_t kFrameStart = 0x01;
constexpr std::uint8_t kDataMarker = 0x02;
constexpr std::uint8_t kFrameEnd = 0x04;
constexpr int kDataBytes = 24;
constexpr std::uint8_t kShutdownCommand = 0x85;

// A temperature the controller reports for a sensor that is not fitted.
constexpr int AbsentReading = -99;

using PacketData = std::array<std::uint8_t, kDataBytes>;

struct StatusRecord {
    std::uint8_t SystemState = 0;
    std::array<int, 5> TemperatureTenths{}; // as the unit sent them, tenths of a degree Celsius
    std::int32_t FrontFanRpm = 0;
    std::int32_t RearFanRpm = 0;
};

// Packet 02. The data bytes are kept whole so that a write gives the unit back exactly
// what it sent, apart from the fields the host owns.
struct ConfigRecord {
    PacketData data{};
    std::uint8_t UnitLetter = 0;
    std::uint8_t DisplayTypeLetter = 0;
    std::int32_t OperationHours = 0;
};

struct FanBootRecord {
    std::int32_t FirstSpeedField = 0;
    std::int32_t FrontMinSpeed = 0;
    std::int32_t FrontMaxSpeed = 0;
    std::int32_t BootTemperature = 0; // tenths of a degree Celsius
    std::array<std::int32_t, 4> KeptWords{};
    std::int32_t RearMinSpeed = 0;
    std::int32_t RearMaxSpeed = 0;
    std::array<std::uint8_t, 4> KeptBytes{};
};

struct DecodedStatus {
    std::uint8_t systemState = 0;
    std::array<int, 5> temperatures{}; // whole degrees Celsius
    std::array<int, 5> tenths{};       // as sent, tenths of a degree Celsius
    std::int32_t frontFanRpm = 0;
    std::int32_t rearFanRpm = 0;
};

int ReadSigned16(std::uint8_t low, std::uint8_t high);
// Writes a 16-bit field, low byte first.
void PutWord(PacketData& data, int offset, std::int32_t value);
int ReadUnsigned16(std::uint8_t low, std::uint8_t high);
// Tenths of a degree to whole degrees, truncated toward zero.
int TemperatureFromRaw(int tenths);

PacketRequest ReadRequest(std::uint8_t packetNumber);
PacketRequest DataRequest(std::uint8_t packetNumber, const PacketData& data);
PacketRequest ConfigPacket(const ConfigRecord& config);
PacketRequest FanBootPacket(const FanBootRecord& fans);
// Display lines: the first 16 bytes of the text, blank-filled, then eight blanks.
PacketRequest LinePacket(std::uint8_t packetNumber, std::string_view text);

DecodedStatus DecodeStatus(const PacketData& data);
void DecodeConfig(const PacketData& data, ConfigRecord& config);
void DecodeFanBoot(const PacketData& data, FanBootRecord& fans);

} // namespace koldan
