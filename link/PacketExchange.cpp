#include "link/PacketExchange.h"

#include <algorithm>
#include <exception>

namespace koldan {

PacketExchange::PacketExchange(ControllerTransport& transport, ExchangeHost host)
    : transport_(transport), host_(std::move(host))
{}

void PacketExchange::ExchangePacket(const PacketRequest& request)
{
    if (!host_.usbReady || !host_.usbReady())
        return;
    try {
        Exchange(request);
    } catch (const std::exception& error) {
        host_.showMessage(std::string("Error: ") + error.what());
    }
}

void PacketExchange::Exchange(const PacketRequest& request)
{
    const auto& bytes = request.bytes;
    int length = 4;
    if (bytes[0] == kFrameStart && bytes[2] == kFrameEnd)
        length = 3;
    else if (bytes[0] == kFrameStart && bytes[27] == kFrameEnd)
        length = 28;
    else
        host_.showMessage("Error in size : " + std::to_string(length));

    std::uint8_t answer[kAnswerBufferSize] = {};
    const std::uint32_t result =
        transport_.TransferPair(bytes.data(), length, answer, kAnswerReadSize);
    if (result != 3 && result != 28) {
        host_.queueStatus(kConnectionLostMessage);
        transport_.ResetControllerPipe(kPipeOut);
        transport_.ResetControllerPipe(kPipeIn);
        return;
    }
    // A 3-byte answer is an acknowledgement: even with a data marker in byte 2 it carries no
    // payload, and parsing it would read bytes the unit never sent.
    if (result == 28)
        Dispatch(answer);
}

void PacketExchange::Dispatch(const std::uint8_t* answer)
{
    if (answer[0] != kFrameStart || answer[2] != kDataMarker || !parsers_)
        return;
    // The payload starts at byte 3; the parsers read its first 24 bytes. The answer's
    // number is not compared with the request's: it is parsed for the number it carries.
    PacketData data;
    std::copy_n(answer + 3, kDataBytes, data.begin());
    switch (answer[1]) {
    case 1:
        parsers_->ComDataPacket1Packet(data);
        break;
    case 2:
        parsers_->ComDataPacket2Packet(data);
        break;
    case 3:
        parsers_->ComDataPacket3Packet(data);
        break;
    case 6:
        parsers_->ComDataPacket6Packet(data);
        break;
    case 7:
        parsers_->ComDataPacket7Packet(data);
        break;
    default:
        break; // 4, 5 and unknown numbers have no parser
    }
}

} // namespace koldan
