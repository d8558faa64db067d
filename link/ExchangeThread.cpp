#include "link/ExchangeThread.h"

#include <QMetaObject>

namespace koldan {

ExchangeOutcome TransferJob(ControllerTransport& transport, const ExchangeJob& job)
{
    ExchangeOutcome outcome;
    if (job.length <= 0) {
        QThread::msleep(static_cast<unsigned long>(job.pauseMs));
        return outcome;
    }
    outcome.sent = true;
    outcome.result = transport.TransferPair(job.request.bytes.data(), job.length,
                                            outcome.answer.data(), kAnswerReadSize);
    if (outcome.result != 3 && outcome.result != 28) {
        transport.ResetControllerPipe(kPipeOut);
        transport.ResetControllerPipe(kPipeIn);
    }
    return outcome;
}

ExchangeThread::ExchangeThread(ControllerTransport& transport,
                               std::function<void(const ExchangeOutcome&)> done)
    : transport_(transport), done_(std::move(done)), worker_(std::make_unique<QObject>())
{
    thread_.setObjectName(QStringLiteral("unit exchanges"));
    worker_->moveToThread(&thread_);
    thread_.start();
}

ExchangeThread::~ExchangeThread()
{
    // Queued behind the jobs handed over: the exit's frames still go out, and the answers
    // that come back after this object is gone are dropped with its posted events.
    QMetaObject::invokeMethod(
        worker_.get(), [this] { thread_.quit(); }, Qt::QueuedConnection);
    thread_.wait();
}

void ExchangeThread::Run(const ExchangeJob& job)
{
    QMetaObject::invokeMethod(
        worker_.get(),
        [this, job] {
            const ExchangeOutcome outcome = TransferJob(transport_, job);
            QMetaObject::invokeMethod(
                this, [this, outcome] { done_(outcome); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace koldan
