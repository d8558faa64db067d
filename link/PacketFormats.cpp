/*
 * Builds and parses the frames exchanged with the controller. A read request is three bytes: the
 * start marker, the packet number and the end marker. A data frame is 28 bytes: start, number,
 * data marker, 24 data bytes and end. Records are packed into the 24 data bytes as 16-bit words,
 * low byte first, with PutWord, and recovered with ReadSigned16 or ReadUnsigned16. Encoding a
 * decoded record therefore gives back the same bytes in every field the record covers.
 */
#include "link/PacketFormats.h"

#include <algorithm>

namespace koldan {

void PutWord(PacketData& data, int offset, std::int32_t value)
{
    // Only the low 16 bits are kept, so a negative value goes out in two's complement: -330
    // becomes 0xFEB6, written as 0xB6 then 0xFE.
    data[offset] = static_cast<std::uint8_t>(value & 0xFF);
    data[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

int ReadSigned16(std::uint8_t low, std::uint8_t high)
{
    // Casting the high byte to int8_t makes its top bit the sign: low 0xB6 with high 0xFE gives -2
    // * 256 + 182 = -330.
    return static_cast<std::int8_t>(high) * 256 + low;
}

int ReadUnsigned16(std::uint8_t low, std::uint8_t high)
{
    // Both bytes are read as unsigned, so the result lies in 0..65535.
    return high * 256 + low;
}

int TemperatureFromRaw(int tenths)
{
    // For example, -335 gives -33 rather than -34, and 235 gives 23.
    return tenths / 10; // C++ division truncates toward zero
}

PacketRequest ReadRequest(std::uint8_t packetNumber)
{
    PacketRequest request;
    request.bytes[0] = kFrameStart;
    request.bytes[1] = packetNumber;
    request.bytes[2] = kFrameEnd;
    return request;
}

PacketRequest DataRequest(std::uint8_t packetNumber, const PacketData& data)
{
    PacketRequest request;
    request.bytes[0] = kFrameStart;
    request.bytes[1] = packetNumber;
    request.bytes[2] = kDataMarker;
    // The data fills frame bytes 3..26, which leaves byte 27 for the end marker.
    std::copy(data.begin(), data.end(), request.bytes.begin() + 3);
    request.bytes[27] = kFrameEnd;
    return request;
}

PacketRequest ConfigPacket(const ConfigRecord& config)
{
    // Starts from all 24 bytes last read, so bytes the host does not interpret go back unchanged.
    // Only byte 1, byte 3 and bytes 17..18 are overwritten here; byte 2 was already set by
    // DecodeConfig.
    PacketData data = config.data;
    data[1] = config.UnitLetter;
    data[3] = config.DisplayTypeLetter;
    PutWord(data, 17, config.OperationHours);
    return DataRequest(2, data);
}

PacketRequest FanBootPacket(const FanBootRecord& fans)
{
    // Every byte is written below: bytes 0..19 by words and bytes 20..23 by the kept bytes.
    PacketData data{};
    PutWord(data, 0, fans.FirstSpeedField);
    PutWord(data, 2, fans.FrontMinSpeed);
    PutWord(data, 4, fans.FrontMaxSpeed);
    PutWord(data, 6, fans.BootTemperature);
    for (int i = 0; i < 4; ++i)
        PutWord(data, 8 + 2 * i, fans.KeptWords[i]);
    PutWord(data, 16, fans.RearMinSpeed);
    PutWord(data, 18, fans.RearMaxSpeed);
    std::copy(fans.KeptBytes.begin(), fans.KeptBytes.end(), data.begin() + 20);
    return DataRequest(3, data);
}

PacketRequest LinePacket(std::uint8_t packetNumber, std::string_view text)
{
    PacketData data;
    // Text shorter than 16 bytes leaves blanks after it, longer text is cut at 16, and data bytes
    // 16..23 always stay blank.
    data.fill(' ');
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 16), data.begin());
    return DataRequest(packetNumber, data);
}

DecodedStatus DecodeStatus(const PacketData& data)
{
    DecodedStatus status;
    status.systemState = data[2];
    for (int i = 0; i < 5; ++i) {
        // The five sensors sit at data bytes 3..12, each a signed count of tenths; the
        // whole-degree value is derived from it by truncation.
        status.tenths[i] = ReadSigned16(data[3 + 2 * i], data[4 + 2 * i]);
        status.temperatures[i] = TemperatureFromRaw(status.tenths[i]);
    }
    // The fan speeds are unsigned words at data bytes 13..14 (front) and 15..16 (rear).
    status.frontFanRpm = ReadUnsigned16(data[13], data[14]);
    status.rearFanRpm = ReadUnsigned16(data[15], data[16]);
    return status;
}

void DecodeConfig(const PacketData& data, ConfigRecord& config)
{
    // All 24 bytes are kept so that ConfigPacket can write back the bytes the record has no field
    // for.
    config.data = data;
    config.data[2] = 2; // the unit expects 2 here whatever it sent
    config.UnitLetter = data[1];
    config.DisplayTypeLetter = data[3];
    config.OperationHours = ReadUnsigned16(data[17], data[18]);
}

// The reply layout beyond data byte 15 is not documented for the controller. We read it
// like the write layout: the rear pair at data bytes 16..19 and the kept bytes at 20..23,
// so a reply written back unchanged reproduces itself.
void DecodeFanBoot(const PacketData& data, FanBootRecord& fans)
{
    fans.FirstSpeedField = ReadUnsigned16(data[0], data[1]);
    fans.FrontMinSpeed = ReadUnsigned16(data[2], data[3]);
    fans.FrontMaxSpeed = ReadUnsigned16(data[4], data[5]);
    // The boot temperature is the only signed word in this record.
    fans.BootTemperature = ReadSigned16(data[6], data[7]);
    for (int i = 0; i < 4; ++i)
        fans.KeptWords[i] = ReadUnsigned16(data[8 + 2 * i], data[9 + 2 * i]);
    fans.RearMinSpeed = ReadUnsigned16(data[16], data[17]);
    fans.RearMaxSpeed = ReadUnsigned16(data[18], data[19]);
    std::copy_n(data.begin() + 20, 4, fans.KeptBytes.begin());
}

} // namespace koldan
