#include "link/PacketExchange.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

namespace koldan {

PacketExchange::PacketExchange(ControllerTransport& transport, ExchangeHost host)
    : transport_(transport), host_(std::move(host))
{}

PacketExchange::~PacketExchange() = default;

void PacketExchange::RunOnWorkerThread()
{
    if (worker_)
        return;
    try {
        worker_ = std::make_unique<ExchangeThread>(
            transport_, [this](const ExchangeOutcome& outcome) { Finished(outcome); });
    } catch (const std::exception& error) {
        // Without a thread the exchanges still run, in place: the unit is served as before.
        host_.showMessage(std::string("Error: ") + error.what());
    }
}

void PacketExchange::Finished(const ExchangeOutcome& outcome)
{
    if (exiting_)
        return;
    inFlight_ = false;
    RunNesting([this, &outcome] { Conclude(outcome); });
    Advance();
}

void PacketExchange::ExchangePacket(const PacketRequest& request, FrameKind kind)
{
    Step step;
    step.request = request;
    step.kind = kind;
    Enqueue(std::move(step));
}

void PacketExchange::Pause(int milliseconds)
{
    Step step;
    step.type = StepType::Pause;
    step.pauseMs = std::max(milliseconds, 0);
    Enqueue(std::move(step));
}

void PacketExchange::Then(std::function<void()> step)
{
    Enqueue(Step{StepType::Then, {}, FrameKind::Ordinary, 0, std::move(step)});
}

void PacketExchange::SchedulePoll(std::function<void()> poll)
{
    if (exiting_)
        return;
    poll_ = std::move(poll);
    if (std::exchange(pollWaiting_, true))
        return; // the poll already waiting runs this one
    Step step;
    step.type = StepType::Poll;
    Enqueue(std::move(step));
}

void PacketExchange::SendFinalCommand(const PacketRequest& request)
{
    if (exiting_) {
        // Asked for once the exit has begun: after the exit's frames, but still sent.
        ExchangeJob job;
        if (MakeFrameJob(request, job)) {
            if (worker_)
                worker_->Run(job);
            else
                TransferJob(transport_, job);
        }
        return;
    }
    finalCommand_ = request;
    Advance();
}

void PacketExchange::Enqueue(Step step)
{
    if (exiting_)
        return;
    if (nested_) {
        nested_->push_back(std::move(step));
        return;
    }
    steps_.push_back(std::move(step));
    Advance();
}

template <typename Work> void PacketExchange::RunNesting(Work work)
{
    // What a step (or an answer's parser) asks for belongs to it: it goes out before the
    // steps that were already waiting, as it would have when every exchange blocked.
    std::deque<Step> nested;
    std::deque<Step>* outer = std::exchange(nested_, &nested);
    try {
        work();
    } catch (const std::exception& error) {
        host_.showMessage(std::string("Error: ") + error.what());
    }
    nested_ = outer;
    steps_.insert(steps_.begin(), std::make_move_iterator(nested.begin()),
                  std::make_move_iterator(nested.end()));
}

void PacketExchange::Advance()
{
    if (advancing_)
        return;
    advancing_ = true;
    while (!inFlight_ && !exiting_) {
        Step step;
        if (finalCommand_) {
            step.request = *std::exchange(finalCommand_, std::nullopt);
            step.kind = FrameKind::Owed;
        } else if (!steps_.empty()) {
            step = std::move(steps_.front());
            steps_.pop_front();
        } else {
            break;
        }
        RunNesting([this, &step] { Run(step); });
    }
    advancing_ = false;
}

void PacketExchange::Run(Step& step)
{
    switch (step.type) {
    case StepType::Then:
        if (step.then)
            step.then();
        break;
    case StepType::Poll: {
        pollWaiting_ = false;
        const std::function<void()> poll = std::exchange(poll_, nullptr);
        if (poll)
            poll();
        break;
    }
    case StepType::Frame:
    case StepType::Pause:
        inFlight_ = Start(step) && worker_;
        break;
    }
}

bool PacketExchange::MakeJob(const Step& step, ExchangeJob& job)
{
    if (step.type == StepType::Pause) {
        job.pauseMs = step.pauseMs;
        return true;
    }
    return MakeFrameJob(step.request, job);
}

bool PacketExchange::MakeFrameJob(const PacketRequest& request, ExchangeJob& job)
{
    if (!host_.usbReady || !host_.usbReady())
        return false;
    const auto& bytes = request.bytes;
    job.request = request;
    job.length = 4;
    if (bytes[0] == kFrameStart && bytes[2] == kFrameEnd)
        job.length = 3;
    else if (bytes[0] == kFrameStart && bytes[27] == kFrameEnd)
        job.length = 28;
    else
        host_.showMessage("Error in size : " + std::to_string(job.length));
    return true;
}

bool PacketExchange::Start(const Step& step)
{
    ExchangeJob job;
    if (!MakeJob(step, job))
        return false;
    if (worker_) {
        worker_->Run(job);
        return true;
    }
    if (job.length == 0) {
        if (onInlinePause)
            onInlinePause(job.pauseMs);
        return true;
    }
    Conclude(TransferJob(transport_, job));
    return true;
}

void PacketExchange::Conclude(const ExchangeOutcome& outcome)
{
    if (!outcome.sent)
        return; // a pause
    if (!Answered(outcome)) {
        host_.queueStatus(kConnectionLostMessage);
        return;
    }
    // A 3-byte answer is an acknowledgement: even with a data marker in byte 2 it carries no
    // payload, and parsing it would read bytes the unit never sent.
    if (outcome.result == 28)
        Dispatch(outcome.answer.data());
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
