// The one synchronous request/answer exchange with the unit.
#pragma once

#include "link/ControllerTransport.h"
#include "link/PacketFormats.h"

#include <functional>
#include <string>

namespace koldan {

constexpr int kAnswerBufferSize = 100;
constexpr int kAnswerReadSize = 88;
constexpr const char* kConnectionLostMessage = "USB connection lost - retrying";

// The parsers an answer is handed to, by the packet number it carries.
class PacketParsers {
public:
    virtual ~PacketParsers() = default;
    virtual void ComDataPacket1Packet(const PacketData& data) = 0;
    virtual void ComDataPacket2Packet(const PacketData& data) = 0;
    virtual void ComDataPacket3Packet(const PacketData& data) = 0;
    virtual void ComDataPacket6Packet(const PacketData& data) = 0;
    virtual void ComDataPacket7Packet(const PacketData& data) = 0;
};

// What the engine needs from the window around it.
struct ExchangeHost {
    std::function<bool()> usbReady;
    std::function<void(const std::string&)> queueStatus; // the status message queue
    std::function<void(const std::string&)> showMessage; // a modal message box
};

class PacketExchange {
public:
    PacketExchange(ControllerTransport& transport, ExchangeHost host);

    void SetParsers(PacketParsers* parsers) { parsers_ = parsers; }
    void ExchangePacket(const PacketRequest& request);

    ControllerTransport& Transport() { return transport_; }
    const ExchangeHost& Host() const { return host_; }

private:
    void Exchange(const PacketRequest& request);
    void Dispatch(const std::uint8_t* answer);

    ControllerTransport& transport_;
    ExchangeHost host_;
    PacketParsers* parsers_ = nullptr;
};

} // namespace koldan
