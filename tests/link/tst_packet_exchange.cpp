// The exchange engine and the packet builders and parsers, against the simulated unit.
#include "link/ControllerPackets.h"
#include "link/PacketExchange.h"
#include "link/SimulatedUnit.h"
#include "link/usb/UsbStatus.h"

#include <QTest>
#include <stdexcept>

using namespace koldan;

namespace {

std::vector<std::uint8_t> Answer(std::uint8_t number, std::initializer_list<std::uint8_t> data)
{
    std::vector<std::uint8_t> answer(28, 0);
    answer[0] = kFrameStart;
    answer[1] = number;
    answer[2] = kDataMarker;
    std::size_t offset = 3;
    for (std::uint8_t byte : data)
        answer[offset++] = byte;
    answer[27] = kFrameEnd;
    return answer;
}

struct Bench {
    Bench()
        : engine(unit, ExchangeHost{[this] { return ready; },
                                    [this](const std::string& text) { queued.push_back(text); },
                                    [this](const std::string& text) { shown.push_back(text); }}),
          packets(engine, sensors)
    {
        unit.OpenControllerLink();
        packets.onStatusParsed = [this] { ++evaluations; };
    }
    SimulatedUnit unit;
    bool ready = true;
    std::vector<std::string> queued;
    std::vector<std::string> shown;
    SensorRecords sensors;
    PacketExchange engine;
    ControllerPackets packets;
    int evaluations = 0;
};

} // namespace

class TestPacketExchange : public QObject {
    Q_OBJECT
private slots:
    void statusAnswerIsParsed()
    {
        Bench bench;
        bench.unit.ForceStateCode(84);
        bench.unit.ForceTemperatureTenths(1, -405);
        bench.unit.ForceTemperatureTenths(4, -995);
        bench.unit.ForceFanRpm(1700, 0);
        bench.packets.RequestStatus();

        QCOMPARE(bench.unit.Frames().back(), (std::vector<std::uint8_t>{1, 1, 4}));
        QCOMPARE(bench.packets.Status.SystemState, 84);
        QCOMPARE(bench.sensors[0].temperature.load(), -40);
        QCOMPARE(bench.sensors[3].temperature.load(), AbsentReading);
        QCOMPARE(bench.sensors[3].name, QString("N/A"));
        QCOMPARE(bench.packets.Status.FrontFanRpm, 1700);
        QCOMPARE(bench.packets.Status.RearFanRpm, 0);
        QCOMPARE(bench.evaluations, 1);
        QVERIFY(bench.queued.empty());
    }

    void sensorOneIsNeverMarkedAbsent()
    {
        Bench bench;
        bench.sensors[0].name = "Evaporator";
        bench.unit.ForceTemperatureTenths(1, -995);
        bench.packets.RequestStatus();
        QCOMPARE(bench.sensors[0].temperature.load(), -99);
        QCOMPARE(bench.sensors[0].name, QString("Evaporator"));
    }

    void answersThatAreNotParsed_data()
    {
        QTest::addColumn<std::vector<std::uint8_t>>("answer");
        QTest::newRow("3-byte acknowledgement")
            << std::vector<std::uint8_t>{kFrameStart, 1, kFrameEnd};
        QTest::newRow("packet number 4") << Answer(4, {0, 0, 84});
        QTest::newRow("packet number 5") << Answer(5, {0, 0, 84});
        auto notData = Answer(1, {0, 0, 84});
        notData[2] = 3;
        QTest::newRow("byte 2 not a data marker") << notData;
    }
    void answersThatAreNotParsed()
    {
        QFETCH(std::vector<std::uint8_t>, answer);
        Bench bench;
        bench.unit.SetNextAnswer(answer);
        bench.packets.RequestStatus();
        QCOMPARE(bench.evaluations, 0);
        QCOMPARE(bench.packets.Status.SystemState, 0);
        QVERIFY(bench.queued.empty());
        QVERIFY(bench.unit.PipeResets().empty());
    }

    void answerIsParsedForTheNumberItCarries()
    {
        Bench bench;
        bench.unit.SetNextAnswer(Answer(2, {0, 'F', 9, 'W'}));
        bench.packets.RequestStatus(); // asked for 01, got 02
        QCOMPARE(bench.packets.Config.UnitLetter, 'F');
        QCOMPARE(bench.packets.Config.data[2], 2);
        QCOMPARE(bench.evaluations, 0);
    }

    void wrongLengthsAndFailuresAreALostConnection_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("27 bytes") << 27 << false << false;
        QTest::newRow("29 bytes") << 29 << false << false;
        QTest::newRow("silent unit") << 0 << true << false;
        QTest::newRow("unplugged") << 0 << false << true;
    }
    void wrongLengthsAndFailuresAreALostConnection()
    {
        QFETCH(int, length);
        QFETCH(bool, silent);
        QFETCH(bool, unplugged);
        Bench bench;
        bench.unit.SetAnswerLength(length);
        bench.unit.SetSilent(silent);
        if (unplugged)
            bench.unit.Unplug();
        bench.packets.RequestStatus();
        QCOMPARE(bench.queued, std::vector<std::string>{"USB connection lost - retrying"});
        QCOMPARE(bench.unit.PipeResets(), (std::vector<std::uint8_t>{0x02, 0x81}));
        QCOMPARE(bench.evaluations, 0);
        QVERIFY(bench.shown.empty());

        // The next exchange is the retry, and works once the unit answers again.
        bench.unit.SetAnswerLength(0);
        bench.unit.SetSilent(false);
        bench.unit.Plug();
        bench.packets.RequestStatus();
        QCOMPARE(bench.evaluations, 1);
        QCOMPARE(bench.queued.size(), std::size_t{1});
    }

    void malformedRequestSendsFourBytes()
    {
        Bench bench;
        PacketRequest request = ReadRequest(1);
        request.bytes[0] = 9;
        bench.engine.ExchangePacket(request);
        QCOMPARE(bench.shown, std::vector<std::string>{"Error in size : 4"});
        QCOMPARE(bench.unit.Frames().back().size(), std::size_t{4});
    }

    void nothingHappensBeforeTheLinkIsReady()
    {
        Bench bench;
        bench.ready = false;
        bench.packets.ReadInitialPackets();
        bench.packets.WriteFanBootPacket();
        QVERIFY(bench.unit.Frames().empty());
        QVERIFY(bench.queued.empty());
        QVERIFY(bench.shown.empty());
    }

    void parserFailureIsShownAndTheRecordKept()
    {
        Bench bench;
        bench.packets.onStatusParsed = [] { throw std::runtime_error("window gone"); };
        bench.unit.ForceStateCode(6);
        bench.packets.RequestStatus();
        QCOMPARE(bench.shown, std::vector<std::string>{"Error: window gone"});
        QCOMPARE(bench.packets.Status.SystemState, 6);
    }

    void configIsWrittenOnlyOnceHoursAreKnown()
    {
        Bench bench;
        bench.packets.Config.OperationHours = -1;
        bench.packets.WriteConfigPacket();
        bench.packets.Config.OperationHours = 0;
        bench.packets.WriteConfigPacket();
        QVERIFY(bench.unit.Frames().empty());

        bench.packets.ReadInitialPackets();
        QCOMPARE(bench.packets.Config.OperationHours, 1234);
        bench.packets.WriteConfigPacket();
        const auto& frame = bench.unit.Frames().back();
        QCOMPARE(frame.size(), std::size_t{28});
        QCOMPARE(frame[1], 2);
        QCOMPARE(frame[3 + 2], 2); // the unit sent 7 here
    }

    void initialReadsAskForOneTwoThreeSix()
    {
        Bench bench;
        std::vector<int> pauses;
        bench.packets.pause = [&pauses](int ms) { pauses.push_back(ms); };
        bench.packets.ReadInitialPackets();
        std::vector<std::vector<std::uint8_t>> expected{{1, 1, 4}, {1, 2, 4}, {1, 3, 4}, {1, 6, 4}};
        QCOMPARE(bench.unit.Frames(), expected);
        QCOMPARE(pauses, (std::vector<int>{50, 50, 50, 50}));
        QCOMPARE(bench.packets.FanBoot.BootTemperature, -330);
    }

    void displayLinesReachTheUnit()
    {
        Bench bench;
        bench.packets.SendLine1Primary("Koldan");
        bench.packets.SendLine2("1800MHz 12%     overflow");
        QCOMPARE(bench.unit.DisplayLine1(), std::string("Koldan          "));
        QCOMPARE(bench.unit.DisplayLine2(), std::string("1800MHz 12%     "));
        QCOMPARE(bench.packets.Line2Echo[0], '1'); // the unit's echo is stored
        bench.packets.BlankDisplay();
        QCOMPARE(bench.unit.DisplayLine1(), std::string(16, ' '));
        QCOMPARE(bench.unit.DisplayLine2(), std::string(16, ' '));
    }
};

QTEST_APPLESS_MAIN(TestPacketExchange)
#include "tst_packet_exchange.moc"
