// The thread the unit's exchanges run on when the transport may wait for the unit: each
// transfer pair, with its time-outs, blocks this thread and never the user interface's.
#pragma once

#include "link/ControllerTransport.h"
#include "link/PacketFormats.h"

#include <QObject>
#include <QThread>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace koldan {

constexpr int kAnswerBufferSize = 100;
constexpr int kAnswerReadSize = 88;

// One step handed to the transport: a frame to send and answer, or a pause between frames.
struct ExchangeJob {
    PacketRequest request;
    int length = 0;
    int pauseMs = 0; // a pause when no frame is given (length 0)
};

// What came back, copied whole: the transfer's result and the answer's bytes.
struct ExchangeOutcome {
    bool sent = false; // false for a pause
    std::uint32_t result = 0;
    std::array<std::uint8_t, kAnswerBufferSize> answer{};
};

// Sends the frame and reads its answer; a failed pair resets both pipes, as the unit needs.
ExchangeOutcome TransferJob(ControllerTransport& transport, const ExchangeJob& job);

class ExchangeThread final : public QObject {
public:
    // done runs on the thread that made this object, once per job, in the order of the jobs.
    ExchangeThread(ControllerTransport& transport,
                   std::function<void(const ExchangeOutcome&)> done);
    // Every job already handed over is carried out first (each is bounded by its time-outs).
    ~ExchangeThread() override;
    ExchangeThread(const ExchangeThread&) = delete;
    ExchangeThread& operator=(const ExchangeThread&) = delete;

    void Run(const ExchangeJob& job);

private:
    ControllerTransport& transport_;
    std::function<void(const ExchangeOutcome&)> done_;
    QThread thread_;
    std::unique_ptr<QObject> worker_; // lives on thread_: the jobs' queue is its event queue
};

} // namespace koldan
