// The request/answer exchanges with the unit, one at a time and in the order they were asked
// for (the unit's final command goes ahead). A transport that answers at once is driven in place;
// one that may wait for the unit runs on a thread of its own, and its answers come back here, on
// the caller's thread.
#pragma once

#include "link/ControllerTransport.h"
#include "link/ExchangeThread.h"
#include "link/PacketFormats.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// What a frame is for, which decides whether it still goes out at exit.
enum class FrameKind {
    Ordinary, // a read or a refresh, sent again by the next tick: dropped at exit
    Owed,     // carries the user's stored edit, or something else the unit is owed: kept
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
    void ExchangePacket(const PacketRequest& request, FrameKind kind = FrameKind::Ordinary);
    void Pause(int milliseconds);
    // Runs once every exchange asked for before it has its answer or its failure.
    void Then(std::function<void()> step);
    // The periodic poll. It waits its turn like any step; then poll runs and asks for its
    // frames, which go out before the steps still waiting and carry the values of that
    // moment. At most one poll waits: asked for again before it has started, it runs once
    // (the newest poll function); asked for while its frames run, it waits once more behind
    // what is waiting by then. A silent unit never collects a pile of polls, and a poll that
    // falls due while the unit is busy is never skipped.
    void SchedulePoll(std::function<void()> poll);
    // The unit's final command: right after the exchange running now, ahead of every step
    // waiting, and never dropped, at exit neither.
    void SendFinalCommand(const PacketRequest& request);

    // At exit: the exchange running now ends; then go out, in this order, the final command
    // if it waits, the owed frames waiting (in the order asked for) and exitFrames. Reads,
    // polls, pauses and steps waiting are dropped, and so is what is asked for later; answers
    // are no longer looked at. Once an exchange fails during the exit, the exit frames not
    // yet sent are given up (what is owed is still tried) and givenUp is told which: on the
    // exchange thread, possibly while this engine is being destroyed, so it may touch only
    // what outlives the engine (driven in place: before this returns). The destructor waits
    // for the frames, each bounded by its time-outs.
    void FinishForExit(std::vector<PacketRequest> exitFrames, ExitFramesGivenUp givenUp);

    // Something is running or waiting: for waiting until the unit has been served. A tick
    // need not look: what falls due meanwhile waits its turn.
    bool Busy() const { return inFlight_ || finalCommand_ || !steps_.empty(); }

    // How a pause is kept when the transport is driven in place (unset: not at all). On the
    // exchange thread a pause is kept there.
    std::function<void(int milliseconds)> onInlinePause;

    ControllerTransport& Transport() { return transport_; }
    const ExchangeHost& Host() const { return host_; }

private:
    enum class StepType { Frame, Pause, Then, Poll };
    struct Step {
        StepType type = StepType::Frame;
        PacketRequest request;
        FrameKind kind = FrameKind::Ordinary;
        int pauseMs = 0;
        std::function<void()> then;
    };

    void Enqueue(Step step);
    void Advance();
    void Run(Step& step);
    template <typename Work> void RunNesting(Work work);
    // False when nothing was handed to the transport (the link is not ready).
    bool Start(const Step& step);
    bool MakeJob(const Step& step, ExchangeJob& job);
    bool MakeFrameJob(const PacketRequest& request, ExchangeJob& job);
    void RunExitInPlace(std::deque<ExchangeJob> jobs, const ExitFramesGivenUp& givenUp);
    void ForgetWaiting();
    void Finished(const ExchangeOutcome& outcome);
    void Conclude(const ExchangeOutcome& outcome);
    void Dispatch(const std::uint8_t* answer);

    ControllerTransport& transport_;
    ExchangeHost host_;
    PacketParsers* parsers_ = nullptr;
    std::unique_ptr<ExchangeThread> worker_;
    std::deque<Step> steps_;
    std::deque<Step>* nested_ = nullptr; // where steps asked for by the running step go
    std::optional<PacketRequest> finalCommand_;
    std::function<void()> poll_; // the poll waiting, when pollWaiting_
    bool pollWaiting_ = false;
    bool inFlight_ = false;
    bool advancing_ = false;
    bool exiting_ = false;
};

} // namespace koldan
