// The core without a window: under QCoreApplication, the simulated unit polled through the
// exchange engine, each answer evaluated, and the warnings and the critical shutdown followed
// against logind on a private system bus. What a window would show is only recorded here.
#include "link/ControllerPackets.h"
#include "link/PacketExchange.h"
#include "link/SimulatedUnit.h"
#include "platform/AlarmSound.h"
#include "platform/MessageBox.h"
#include "status/DbusMock.h"
#include "status/StatusEvaluation.h"
#include "status/StatusMessages.h"
#include "status/WarningHandler.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>

using namespace koldan;

namespace {

const std::vector<std::uint8_t> kFinalCommand{0x01, 0x85, 0x04};
constexpr int kLimitMs = 10000;

// Everything the window would hold, held by the test: the unit, the engine and its packets,
// the sensors as the settings set them, the status text queue, and the handler's timers.
struct Core {
    Core()
    {
        unit.OpenControllerLink();
        ExchangeHost host;
        host.usbReady = [] { return true; };
        host.queueStatus = [this](const std::string& text) {
            queue.Append(QString::fromStdString(text));
        };
        host.showMessage = [this](const std::string& text) {
            boxes << QString::fromStdString(text);
        };
        engine = std::make_unique<PacketExchange>(unit, std::move(host));
        packets = std::make_unique<ControllerPackets>(*engine, sensors);
        packets->onStatusParsed = [this] {
            evaluation = EvaluateStatusAnswer(packets->Status.SystemState, sensors, true);
            for (const QString& message : evaluation.messages)
                queue.AppendUnlessWaiting(message);
            warnings->Follow(evaluation);
        };

        // The evaporator (worse when warmer: warning at -10 C, shut-down at 0 C) and the
        // case sensor in use; the other three absent.
        const auto use = [this](int i, const QString& name, int warning, int shutdown) {
            sensors[i].number = i;
            sensors[i].name = name;
            sensors[i].higher = true;
            sensors[i].warningLimit = warning;
            sensors[i].shutdownLimit = shutdown;
        };
        use(0, "Evaporator", -10, 0);
        use(1, "Case", 50, 70);
        for (int i = 2; i < 5; ++i)
            sensors[i].name = "N/A";

        for (QTimer* timer : {&shutDownTimer, &blinkTimer, &displayIntervalTimer})
            timer->setInterval(1000);
        WarningHost warningHost;
        warningHost.warningChoice = [] { return int(BlinkingTrayIconChoice); };
        warningHost.blinkStatePanel = [this] { ++blinks; };
        warningHost.setPrimaryText = [this](const QString& text) { primaryText = text; };
        warningHost.shutDownTimer = &shutDownTimer;
        warningHost.blinkTimer = &blinkTimer;
        warningHost.displayIntervalTimer = &displayIntervalTimer;
        warningHost.statusQueue = [this] { return &queue; };
        warningHost.appDirectory = [] { return QCoreApplication::applicationDirPath() + '/'; };
        warningHost.animateTray = [this](bool animate) { trayAnimated = animate; };
        warningHost.bringForward = [] {};
        warningHost.writeErrorRecord = [this] { ++errorRecords; };
        warningHost.setDisplayLine2 = [this](const QByteArray& text) { displayLine2 = text; };
        warningHost.markDisplayPending = [] {};
        warningHost.resetSetupDefaults = [this] { ++resets; };
        warningHost.sendShutdownCommand = [this] { packets->SendShutdownCommand(); };
        warnings = std::make_unique<WarningHandler>(std::move(warningHost));
        QObject::connect(&shutDownTimer, &QTimer::timeout,
                         [this] { warnings->ShutDownTimerTimer(); });
        QObject::connect(&blinkTimer, &QTimer::timeout, [this] { warnings->BlinkTimerTimer(); });
        // The count-down and the wait for the final command, short; no pause to announce.
        warnings->SetWaits(400, 600, 0);
    }
    ~Core() { warnings->Stop(); }

    void Poll(int code, int evaporatorTenths = -400)
    {
        unit.ForceStateCode(code);
        unit.ForceTemperatureTenths(1, evaporatorTenths);
        unit.ForceTemperatureTenths(2, 235);
        const int answered = packets->StatusAnswers();
        packets->RequestStatus();
        QTRY_COMPARE_WITH_TIMEOUT(packets->StatusAnswers(), answered + 1, kLimitMs);
    }
    int FinalCommands() const { return int(std::ranges::count(unit.Frames(), kFinalCommand)); }
    QStringList Queue() const { return {queue.Texts().begin(), queue.Texts().end()}; }

    SimulatedUnit unit;
    SensorRecords sensors;
    StatusMessages queue;
    QStringList boxes;
    std::unique_ptr<PacketExchange> engine;
    std::unique_ptr<ControllerPackets> packets;
    QTimer shutDownTimer;
    QTimer blinkTimer;
    QTimer displayIntervalTimer;
    std::unique_ptr<WarningHandler> warnings;
    StatusEvaluation evaluation;
    QString primaryText;
    QByteArray displayLine2;
    bool trayAnimated = false;
    int blinks = 0;
    int errorRecords = 0;
    int resets = 0;
};

} // namespace

class TestCoreHeadless : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QCoreApplication::instance()->inherits("QCoreApplication") &&
                !QCoreApplication::instance()->inherits("QGuiApplication"));
        QVERIFY(DbusMock::StartPrivateSystemBus(systemBus));
        logind = std::make_unique<DbusMock>("logind", "org.freedesktop.login1", true);
        QVERIFY(logind->WaitUntilReady());
        // No notification daemon on this bus: a notification that finds none is dropped.
        SetMessagePresenter([this](const QString& text) { boxes << text; });
        SetSoundRecorder([](const QString&) { return 0; });
    }
    void cleanupTestCase()
    {
        logind.reset();
        systemBus.terminate();
        systemBus.waitForFinished(5000);
    }

    // A running, cold unit; then an orange code: the warning action and the record, nothing
    // more; then back to normal.
    void pollAndOrangeEvaluation()
    {
        Core core;
        core.Poll(1);
        QCOMPARE(core.evaluation.panel.text, QString("Normal"));
        QCOMPARE(core.evaluation.panel.level, StatusLevel::Normal);
        QCOMPARE(core.sensors[0].temperature.load(), -40);
        QVERIFY(!core.trayAnimated);
        QCOMPARE(core.errorRecords, 0);

        core.Poll(81);
        QCOMPARE(core.evaluation.panel.level, StatusLevel::Warning);
        QVERIFY(core.trayAnimated);
        QCOMPARE(core.errorRecords, 1);
        QCOMPARE(core.Queue(), QStringList{"RESTART DELAY - Compressor must rest"});
        QVERIFY(!core.shutDownTimer.isActive());

        core.Poll(1);
        QVERIFY(!core.trayAnimated);
        QCOMPARE(core.errorRecords, 1);
        QVERIFY(core.boxes.isEmpty());
        QVERIFY(boxes.isEmpty());
    }

    // State 85: the count-down starts once (further red answers do not restart it), the
    // settings are reset, logind is asked to power off, and after the wait the unit gets its
    // final command on the wire.
    void redEvaluationShutsDown()
    {
        Core core;
        const qsizetype before = logind->Calls("PowerOff").size();
        core.Poll(85);
        QCOMPARE(core.evaluation.panel.level, StatusLevel::Critical);
        QVERIFY(core.shutDownTimer.isActive());
        QVERIFY(core.blinkTimer.isActive());
        QCOMPARE(core.primaryText, QString("TEMPERATURE CRITICAL - SHUTTING DOWN"));
        QCOMPARE(core.displayLine2, QByteArray("SHUTTING DOWN"));
        QVERIFY(core.Queue().contains("CLOSE CONTROL CENTER TO CANCEL SHUTDOWN"));
        const int remaining = core.shutDownTimer.remainingTime();
        QTest::qWait(150);
        core.Poll(85);
        QVERIFY(core.shutDownTimer.remainingTime() < remaining);

        QTRY_COMPARE_WITH_TIMEOUT(core.resets, 1, kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(logind->Calls("PowerOff").size(), before + 1, kLimitMs);
        QVERIFY(core.warnings->FinalCommandOwed());
        QCOMPARE(core.FinalCommands(), 0);
        // The unit still reports 85: the next tick of the count-down is put out of reach.
        core.warnings->SetWaits(60 * 60 * 1000, 600, 0);
        QTRY_COMPARE_WITH_TIMEOUT(core.FinalCommands(), 1, kLimitMs);
        QVERIFY(!core.warnings->FinalCommandOwed());
        QVERIFY(core.Queue().contains("Shutting down...."));

        // A normal answer calls the pending shutdown off.
        core.Poll(1);
        QVERIFY(!core.shutDownTimer.isActive());
        QVERIFY(!core.blinkTimer.isActive());
    }

private:
    QProcess systemBus;
    std::unique_ptr<DbusMock> logind;
    QStringList boxes;
};

QTEST_GUILESS_MAIN(TestCoreHeadless)
#include "tst_core_headless.moc"
