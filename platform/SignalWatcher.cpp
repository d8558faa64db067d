/*
 * Moves SIGTERM, SIGINT and SIGHUP from the signal handler to the Qt event loop through a socket
 * pair. The handler writes the signal number as one byte into one end. A QSocketNotifier on the
 * other end makes ReadSignal emit terminationRequested for each byte. The destructor restores the
 * default handlers before closing the pair.
 */
#include "platform/SignalWatcher.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace koldan {

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int number)
{
    // errno is restored so the interrupted code never sees write's errno.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // The socket is non-blocking: when its buffer is full the byte is lost instead of the handler
    // blocking.
    [[maybe_unused]] auto written = ::write(gSignalPipe[0], &byte, 1);
    errno = saved;
}

} // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent)
{
    // On failure no handler is installed, so the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0)
        return;
    notifier_ = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalWatcher::ReadSignal);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

SignalWatcher::~SignalWatcher()
{
    // Defaults come back before the close, so a late signal never writes to a closed descriptor.
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::signal(number, SIG_DFL);
    if (gSignalPipe[0] >= 0) {
        ::close(gSignalPipe[0]);
        ::close(gSignalPipe[1]);
        gSignalPipe[0] = gSignalPipe[1] = -1;
    }
}

void SignalWatcher::ReadSignal()
{
    unsigned char byte = 0;
    // Reads until the non-blocking socket is empty, so two signals before one notification give
    // two emissions.
    while (::read(gSignalPipe[1], &byte, 1) == 1)
        emit terminationRequested(byte);
}

} // namespace koldan
