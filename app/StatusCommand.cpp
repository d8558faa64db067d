#include "app/StatusCommand.h"

#include "platform/SingleInstance.h"
#include "session/UnitSession.h"

#include <QLocalSocket>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace koldan {

namespace {

constexpr int kConnectWaitMs = 500;
// The running copy answers between two exchanges with the unit, each of which may take 3 s.
constexpr int kAnswerWaitMs = 8000;
constexpr int kUnknown = 3;
// After the stale limit, so that the reading counts as stale when it is sent.
constexpr int kStaleMarginMs = 100;

int Fail(const char* message)
{
    std::fprintf(stderr, "koldan-control: %s\n", message);
    return kUnknown;
}

int Fail(const QByteArray& message)
{
    return Fail(message.constData());
}

void Print(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout); // a panel reading a pipe sees each answer at once
}

// Prints one answer; the exit code it stands for, or nothing when it cannot be read.
std::optional<int> Show(const QByteArray& line, StatusFormat format, bool watch)
{
    const std::optional<StatusSnapshot> snapshot = StatusFromJson(line);
    if (!snapshot)
        return std::nullopt;
    switch (format) {
    case StatusFormat::Json:
        Print(line + '\n');
        break;
    case StatusFormat::Prometheus:
        Print(StatusPrometheus(*snapshot));
        break;
    case StatusFormat::Text:
        Print(StatusText(*snapshot, QDateTime::currentDateTime()).toLocal8Bit() +
              (watch ? "\n" : ""));
        break;
    }
    return StatusExitCode(*snapshot);
}

} // namespace

int RunStatusCommand(StatusFormat format, bool watch)
{
    QString problem;
    const QString path = SingleInstance::SocketPath(&problem);
    if (path.isEmpty())
        return Fail(("no private folder for the running copy's socket: " + problem).toLocal8Bit());
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectWaitMs))
        return Fail("no running copy of the Koldan Control Centre to ask (start it first)");
    // Nothing is sent to, nor believed from, a socket another user holds.
    if (const QString stranger = SingleInstance::ForeignPeer(socket); !stranger.isEmpty())
        return Fail((path + " is held by " + stranger + ", not by a copy of yours; not asked")
                        .toLocal8Bit());
    socket.write(watch ? "watch\n" : "status\n");
    socket.waitForBytesWritten(kConnectWaitMs);

    for (;;) {
        while (!socket.canReadLine()) {
            if (socket.state() != QLocalSocket::ConnectedState ||
                !socket.waitForReadyRead(watch ? -1 : kAnswerWaitMs)) {
                if (socket.canReadLine())
                    break; // the last line came with the close
                return Fail(watch ? "the running copy has ended"
                                  : "the running copy did not answer");
            }
        }
        const QByteArray line = socket.readLine().trimmed();
        if (line.startsWith("error: "))
            return Fail(("the running copy answered: " + line.mid(7)).constData());
        const std::optional<int> exitCode = Show(line, format, watch);
        if (!exitCode)
            return Fail("the running copy's answer could not be read");
        if (!watch)
            return *exitCode;
    }
}

void ServeStatus(SingleInstance& instance, UnitSession& session, qint64 staleAfterMs)
{
    const auto current = [&session, staleAfterMs] {
        return StatusJson(
            AgedSnapshot(session.CurrentSnapshot(), QDateTime::currentDateTime(), staleAfterMs));
    };
    instance.SetStatusSource(current);
    // A silent unit is told by this timer alone: watchers learn that its reading has gone
    // stale, and again each time as long again passes.
    auto* silence = new QTimer(&instance);
    silence->setInterval(static_cast<int>(staleAfterMs) + kStaleMarginMs);
    QObject::connect(silence, &QTimer::timeout, &instance, [&instance, current] {
        if (instance.Watched())
            instance.PublishStatus(current());
    });
    silence->start();
    // One record per answer: the failed exchanges of a silent poll (two of them) are not.
    // Answers are counted, not timed: two can come within one millisecond.
    auto lastPublished = std::make_shared<int>(-1);
    QObject::connect(&session, &UnitSession::evaluated, &instance,
                     [&instance, &session, silence, staleAfterMs,
                      lastPublished](const StatusSnapshot& snapshot) {
                         const int answer = session.Packets().StatusAnswers();
                         if (snapshot.link != UnitLink::Answering || answer == *lastPublished)
                             return;
                         *lastPublished = answer;
                         silence->start();
                         instance.PublishStatus(StatusJson(
                             AgedSnapshot(snapshot, QDateTime::currentDateTime(), staleAfterMs)));
                     });
}

} // namespace koldan
