/*
 * Runs the transport's transfer pairs on a thread of their own. Run and FinishForExit queue jobs
 * under mutex_ and wake Work, which takes one job at a time, carries it out with the lock
 * released, queues the outcome and bumps an eventfd. A QSocketNotifier on that descriptor calls
 * DeliverOutcomes on the thread that built the object, and it hands each outcome to done_ in job
 * order. The destructor sets stopping_, and Work returns only once the queue is empty.
 */
#include "link/ExchangeThread.h"

#include <QSocketNotifier>
#include <chrono>
#include <cstdint>
#include <pthread.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace koldan {

ExchangeOutcome TransferJob(ControllerTransport& transport, const ExchangeJob& job)
{
    ExchangeOutcome outcome;
    // A job with length 0 or less is a pause. sent stays false, so whoever reads the outcome knows
    // no frame was sent.
    if (job.length <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(job.pauseMs));
        return outcome;
    }
    outcome.sent = true;
    outcome.result = transport.TransferPair(job.request.bytes.data(), job.length,
                                            outcome.answer.data(), kAnswerReadSize);
    // A write failure (0), a failing status or any other count, such as 4, resets both pipes.
    if (!Answered(outcome)) {
        transport.ResetControllerPipe(kPipeOut);
        transport.ResetControllerPipe(kPipeIn);
    }
    return outcome;
}

bool Answered(const ExchangeOutcome& outcome)
{
    return outcome.result == 3 || outcome.result == 28;
}

std::vector<PacketRequest> GiveUpExitFrames(std::deque<ExchangeJob>& jobs)
{
    std::vector<PacketRequest> givenUp;
    // The given-up frames are collected before they are erased, so they keep their order, and owed
    // jobs keep their places.
    for (const ExchangeJob& job : jobs)
        if (job.exitFrame)
            givenUp.push_back(job.request);
    std::erase_if(jobs, [](const ExchangeJob& job) { return job.exitFrame; });
    return givenUp;
}

void TellGivenUp(const ExitFramesGivenUp& givenUp, const std::vector<PacketRequest>& frames)
{
    if (frames.empty() || !givenUp)
        return;
    try {
        givenUp(frames);
    } catch (...) {
        // the report is a courtesy: what is owed still goes out
    }
}

ExchangeThread::ExchangeThread(ControllerTransport& transport,
                               std::function<void(const ExchangeOutcome&)> done)
    : transport_(transport), done_(std::move(done)),
      wakeDescriptor_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (wakeDescriptor_ < 0)
        throw std::runtime_error("no event descriptor for the unit's exchanges");
    // The notifier belongs to the constructing thread, so activated, and with it done_, runs
    // there.
    wake_ = new QSocketNotifier(wakeDescriptor_, QSocketNotifier::Read, this);
    connect(wake_, &QSocketNotifier::activated, this, &ExchangeThread::DeliverOutcomes);
    // The thread is started last, so every member it uses already exists.
    thread_ = std::thread([this] { Work(); });
}

ExchangeThread::~ExchangeThread()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    jobArrived_.notify_all();
    thread_.join(); // after the jobs already handed over: the exit's frames still go out
    // The notifier is removed before its descriptor is closed.
    delete wake_;
    ::close(wakeDescriptor_);
}

void ExchangeThread::Run(const ExchangeJob& job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(job);
    }
    jobArrived_.notify_one();
}

void ExchangeThread::FinishForExit(const std::vector<ExchangeJob>& jobs, ExitFramesGivenUp givenUp)
{
    {
        std::lock_guard lock(mutex_);
        // Setting the flag in the same lock as the append means Work sees exiting_ no later than
        // the exit jobs.
        exiting_ = true;
        givenUp_ = std::move(givenUp);
        jobs_.insert(jobs_.end(), jobs.begin(), jobs.end());
    }
    jobArrived_.notify_one();
}

void ExchangeThread::Work()
{
    ::pthread_setname_np(::pthread_self(), "koldan-exchange"); // told apart in measurements
    std::unique_lock lock(mutex_);
    for (;;) {
        jobArrived_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
            return; // stopping, with nothing left to send
        // The job is copied out before the lock is released, because Run may change the deque
        // during the transfer.
        const ExchangeJob job = jobs_.front();
        jobs_.pop_front();
        lock.unlock();
        const ExchangeOutcome outcome = TransferJob(transport_, job);
        lock.lock();
        outcomes_.push_back(outcome);
        const std::uint64_t one = 1;
        // Several writes before the notifier fires add up into one readable count, so
        // DeliverOutcomes drains the whole queue on each wake.
        [[maybe_unused]] const auto written = ::write(wakeDescriptor_, &one, sizeof one);
        // A unit that does not answer at exit would keep the process for each exit frame's
        // time-outs: those are given up, what it is owed is still tried.
        if (exiting_ && outcome.sent && !Answered(outcome)) {
            // The callback is copied under the lock and run without it. A later failure finds no
            // exit frames left, and the empty list is not reported.
            const std::vector<PacketRequest> givenUp = GiveUpExitFrames(jobs_);
            const ExitFramesGivenUp tell = givenUp_;
            lock.unlock();
            TellGivenUp(tell, givenUp);
            lock.lock();
        }
    }
}

void ExchangeThread::DeliverOutcomes()
{
    std::uint64_t count = 0;
    // Reading resets the counter to 0, so the descriptor stops signalling. The count itself is not
    // used.
    [[maybe_unused]] const auto read = ::read(wakeDescriptor_, &count, sizeof count);
    for (;;) {
        ExchangeOutcome outcome;
        {
            std::lock_guard lock(mutex_);
            if (outcomes_.empty())
                return;
            outcome = outcomes_.front();
            outcomes_.pop_front();
        }
        // done_ runs without the lock, because PacketExchange::Finished can call Run again, which
        // takes mutex_.
        done_(outcome);
    }
}

} // namespace koldan
