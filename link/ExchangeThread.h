// The thread the unit's exchanges run on when the transport may wait for the unit: each
// transfer pair, with its time-outs, blocks this thread and never the user interface's.
#pragma once

#include "link/ControllerTransport.h"
#include "link/PacketFormats.h"

#include <QObject>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QSocketNotifier;

namespace koldan {

constexpr int kAnswerBufferSize = 100;
constexpr int kAnswerReadSize = 88;

// One step handed to the transport: a frame to send and answer, or a pause between frames.
struct ExchangeJob {
    PacketRequest request;
    int length = 0;
    int pauseMs = 0; // a pause when no frame is given (length 0)
    // One of the exit's own frames: given up once an exchange has failed during the exit.
    bool exitFrame = false;
};

// What came back, copied whole: the transfer's result and the answer's bytes.
struct ExchangeOutcome {
    bool sent = false; // false for a pause
    std::uint32_t result = 0;
    std::array<std::uint8_t, kAnswerBufferSize> answer{};
};

// Sends the frame and reads its answer; a failed pair resets both pipes, as the unit needs.
ExchangeOutcome TransferJob(ControllerTransport& transport, const ExchangeJob& job);
// The unit answered: an acknowledgement (3 bytes) or a data answer (28).
bool Answered(const ExchangeOutcome& outcome);
// The unit did not answer a frame during the exit: the exit frames still waiting are taken
// out of jobs and returned; the rest (what the unit is owed) stays.
std::vector<PacketRequest> GiveUpExitFrames(std::deque<ExchangeJob>& jobs);

using ExitFramesGivenUp = std::function<void(const std::vector<PacketRequest>& frames)>;
// Tells givenUp of the frames given up, if any; its failure stops nothing.
void TellGivenUp(const ExitFramesGivenUp& givenUp, const std::vector<PacketRequest>& frames);

// The jobs wait in a locked queue for the thread; the outcomes wait in another for the caller's
// thread, which an event descriptor wakes. Both hand-overs are plain mutexes, so every value
// crossing is ordered where a thread checker can see it.
class ExchangeThread final : public QObject {
public:
    // done runs on the thread that made this object, once per job, in the order of the jobs.
    ExchangeThread(ControllerTransport& transport,
                   std::function<void(const ExchangeOutcome&)> done);
    // Every job already handed over is carried out first (each is bounded by its time-outs),
    // but for exit frames given up.
    ~ExchangeThread() override;
    ExchangeThread(const ExchangeThread&) = delete;
    ExchangeThread& operator=(const ExchangeThread&) = delete;

    void Run(const ExchangeJob& job);
    // The exit's jobs, after those already handed over. From now on an exchange that fails
    // gives up the exit frames still waiting, and givenUp is told which, on this thread.
    void FinishForExit(const std::vector<ExchangeJob>& jobs, ExitFramesGivenUp givenUp);

private:
    void Work();
    void DeliverOutcomes();

    ControllerTransport& transport_;
    std::function<void(const ExchangeOutcome&)> done_;
    std::mutex mutex_;
    std::condition_variable jobArrived_;
    std::deque<ExchangeJob> jobs_;
    std::deque<ExchangeOutcome> outcomes_;
    bool stopping_ = false;
    bool exiting_ = false;
    ExitFramesGivenUp givenUp_;
    int wakeDescriptor_ = -1;
    QSocketNotifier* wake_ = nullptr;
    std::thread thread_;
};

} // namespace koldan
