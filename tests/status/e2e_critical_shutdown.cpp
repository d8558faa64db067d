// The critical shutdown end to end, as a user's desktop runs it; started by hand (it takes
// as long as the real count-down, over three minutes), under tests/run-isolated.sh:
//
//     tests/run-isolated.sh build/tests/e2e_critical_shutdown build/koldan-control [seconds]
//
// The real program, started as a desktop starts it, finds a unit emulated beneath libusb
// (umockdev) that reports state 85 from 6 s on; the alarm plays through a private PulseAudio
// in real time; logind is mocked on a private system bus and, like the real one, ends the
// program with SIGTERM 1.5 s after it is asked to power off. Prints what the unit, logind
// and the error log got; exits 0 when the shutdown went as it should.
#include "link/EmulatedUnit.h"
#include "link/SimulatedUnit.h"
#include "status/DbusMock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <cstdio>

using namespace koldan;
using koldan::testing::Bytes;

namespace {

bool WaitFor(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limitMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s KOLDAN_CONTROL [SECONDS]\n", argv[0]);
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 200;

    QProcess systemBus;
    if (!DbusMock::StartPrivateSystemBus(systemBus))
        return 2;
    DbusMock logind("logind", "org.freedesktop.login1", true);
    if (!logind.WaitUntilReady())
        return 2;

    const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/native";
    QProcess pulse;
    pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pulse.start("pulseaudio",
                {"-n", "--load=module-null-sink", "--load=module-native-protocol-unix",
                 "--daemonize=no", "--exit-idle-time=-1", "--log-level=error"});
    if (!WaitFor([&socket] { return QFile::exists(socket); }, 10000))
        return 2;

    UMockdevTestbed* testbed = umockdev_testbed_new();
    int code = 1;
    {
        testing::EmulatedUnit unit(testbed, 2);
        SimulatedUnit simulated; // answers as a unit would; used on umockdev's thread only
        simulated.OpenControllerLink();
        const auto started = std::chrono::steady_clock::now();
        unit.SetResponder([&](const Bytes& written) -> std::optional<Bytes> {
            if (std::chrono::steady_clock::now() - started > std::chrono::seconds(6))
                simulated.ForceStateCode(85);
            std::uint8_t answer[64] = {};
            const std::uint32_t length = simulated.TransferPair(
                written.data(), static_cast<int>(written.size()), answer, sizeof answer);
            if (length == 0)
                return std::nullopt;
            return Bytes(answer, answer + length);
        });

        QProcess control;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", "libumockdev-preload.so.0");
        environment.insert("PULSE_SERVER", "unix:" + socket);
        environment.insert("CANBERRA_DRIVER", "pulse");
        control.setProcessEnvironment(environment);
        control.setProcessChannelMode(QProcess::ForwardedChannels);
        control.start(program, {});
        if (!control.waitForStarted(10000))
            return 2;
        // logind stops the session soon after it accepts PowerOff.
        logind.ReplaceMethod("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                             "PowerOff", "b",
                             QString("import os, threading; threading.Timer(1.5, os.kill, (%1, 15))"
                                     ".start()")
                                 .arg(control.processId()));

        QElapsedTimer clock;
        clock.start();
        qint64 poweredOffAt = -1;
        WaitFor(
            [&] {
                if (poweredOffAt < 0 && !logind.Calls("PowerOff").isEmpty())
                    poweredOffAt = clock.elapsed();
                return control.waitForFinished(200) || control.state() == QProcess::NotRunning;
            },
            seconds * 1000);
        if (control.state() != QProcess::NotRunning) {
            std::printf("the program still runs after %d s: SIGTERM\n", seconds);
            control.terminate();
            control.waitForFinished(15000);
        }

        int finalCommands = 0;
        for (const Bytes& frame : unit.Written())
            finalCommands += frame == Bytes{0x01, 0x85, 0x04};
        QFile errorLog(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                       "/Arvenic/koldan-control/Error.log");
        errorLog.open(QIODevice::ReadOnly);
        const auto lines = errorLog.readAll().count("\r\n");
        const auto powerOffs = logind.Calls("PowerOff").size();
        std::printf("power-off requests: %lld (the first after %.1f s)\n"
                    "final commands 0x01 0x85 0x04: %d\n"
                    "Error.log lines: %lld\n"
                    "exit: %s, code %d\n",
                    static_cast<long long>(powerOffs), static_cast<double>(poweredOffAt) / 1000.0,
                    finalCommands, static_cast<long long>(lines),
                    control.exitStatus() == QProcess::NormalExit ? "normal" : "crashed",
                    control.exitCode());
        const bool ok = powerOffs == 1 && finalCommands == 1 &&
                        control.exitStatus() == QProcess::NormalExit && control.exitCode() == 0;
        code = ok ? 0 : 1;
    }
    g_object_unref(testbed);
    pulse.terminate();
    pulse.waitForFinished(5000);
    systemBus.terminate();
    systemBus.waitForFinished(5000);
    return code;
}
