// The request/answer exchanges with the unit, one at a time and in the order they were asked
// for. A transport that answers at once is driven in place; one that may wait for the unit
// runs on a thread of its own, and its answers come back here, on the caller's thread.
#pragma once

#include "link/ControllerTransport.h"
#include "link/ExchangeThread.h"
#include "link/PacketFormats.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace koldan {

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
    ~PacketExchange();

    void SetParsers(PacketParsers* parsers) { parsers_ = parsers; }
    // From here on the transport is driven from a thread of its own.
    void RunOnWorkerThread();

    // Each of these waits its turn behind everything asked for before it; what a running step
    // (or an answer's parser) asks for goes ahead of the steps already waiting.
    void ExchangePacket(const PacketRequest& request);
    void Pause(int milliseconds);
    // Runs once every exchange asked for before it has its answer or its failure.
    void Then(std::function<void()> step);

    // An exchange is running or waiting: a tick that falls due now is skipped.
    bool Busy() const { return inFlight_ || !steps_.empty(); }
    // At exit: every frame still waiting is handed to the transport at once, to go out while
    // the process ends; what comes back is no longer looked at, and later steps are dropped.
    void FinishForExit();
    // Steps that have not started are forgotten; the one running still ends.
    void DropWaiting();

    // How a pause is kept when the transport is driven in place (unset: not at all). On the
    // exchange thread a pause is kept there.
    std::function<void(int milliseconds)> onInlinePause;

    ControllerTransport& Transport() { return transport_; }
    const ExchangeHost& Host() const { return host_; }

private:
    struct Step {
        PacketRequest request;
        int pauseMs = -1; // >= 0: a pause
        std::function<void()> then;
    };

    void Enqueue(Step step);
    void Advance();
    template <typename Work> void RunNesting(Work work);
    // False when nothing was handed to the transport (the link is not ready).
    bool Start(const Step& step);
    bool MakeJob(const Step& step, ExchangeJob& job);
    void Finished(const ExchangeOutcome& outcome);
    void Conclude(const ExchangeOutcome& outcome);
    void Dispatch(const std::uint8_t* answer);

    ControllerTransport& transport_;
    ExchangeHost host_;
    PacketParsers* parsers_ = nullptr;
    std::unique_ptr<ExchangeThread> worker_;
    std::deque<Step> steps_;
    std::deque<Step>* nested_ = nullptr; // where steps asked for by the running step go
    bool inFlight_ = false;
    bool advancing_ = false;
    bool exiting_ = false;
};

} // namespace koldan
