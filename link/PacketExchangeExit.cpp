// The end of the exchanges at exit: what is still owed to the unit goes out, the rest of the
// queue is dropped, and a unit that no longer answers does not hold the process up.
#include "link/PacketExchange.h"

#include <utility>

namespace koldan {

void PacketExchange::FinishForExit(std::vector<PacketRequest> exitFrames, ExitFramesGivenUp givenUp)
{
    if (exiting_)
        return;
    exiting_ = true;
    std::vector<ExchangeJob> jobs;
    const auto add = [this, &jobs](const PacketRequest& request, bool exitFrame) {
        ExchangeJob job;
        job.exitFrame = exitFrame;
        if (MakeFrameJob(request, job))
            jobs.push_back(job);
    };
    if (finalCommand_)
        add(*finalCommand_, false);
    // Asked for by a step that is running now (the exit itself may be one): those go first.
    for (const std::deque<Step>* waiting : {nested_, &steps_}) {
        if (!waiting)
            continue;
        for (const Step& step : *waiting)
            if (step.type == StepType::Frame && step.kind == FrameKind::Owed)
                add(step.request, false);
    }
    for (const PacketRequest& request : exitFrames)
        add(request, true);
    ForgetWaiting();
    if (worker_)
        worker_->FinishForExit(jobs, std::move(givenUp));
    else
        RunExitInPlace({jobs.begin(), jobs.end()}, givenUp);
}

void PacketExchange::RunExitInPlace(std::deque<ExchangeJob> jobs, const ExitFramesGivenUp& givenUp)
{
    while (!jobs.empty()) {
        const ExchangeJob job = jobs.front();
        jobs.pop_front();
        const ExchangeOutcome outcome = TransferJob(transport_, job);
        if (outcome.sent && !Answered(outcome))
            TellGivenUp(givenUp, GiveUpExitFrames(jobs));
    }
}

void PacketExchange::ForgetWaiting()
{
    finalCommand_.reset();
    steps_.clear();
    if (nested_)
        nested_->clear();
    poll_ = nullptr;
    pollWaiting_ = false;
}

} // namespace koldan
