// The exchange engine and the packet builders and parsers, against the simulated unit.
#include "link/ControllerPackets.h"
#include "link/PacketExchange.h"
#include "link/SimulatedUnit.h"
#include "link/usb/UsbStatus.h"

#include <QTest>
#include <algorithm>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <stdexcept>

using namespace koldan;

namespace {

// Builds a 28-byte answer: start, packet number and data marker, then the data from offset 3 and
// the end byte at 27. Anything not given stays zero, so Answer(4, {0, 0, 84}) puts 84 at byte 5.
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

using Frame = std::vector<std::uint8_t>;

// Bytes written out in hex, blank-separated; "20*8" stands for eight bytes 0x20.
Frame Hex(const char* text)
{
    // A word with no star counts once. For example, "01 06 02 20*24 04" gives 3 + 24 + 1 = 28
    // bytes.
    Frame bytes;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const auto star = word.find('*');
        const int count = star == std::string::npos ? 1 : std::stoi(word.substr(star + 1));
        const auto byte = static_cast<std::uint8_t>(std::stoul(word.substr(0, star), nullptr, 16));
        bytes.insert(bytes.end(), static_cast<std::size_t>(count), byte);
    }
    return bytes;
}

// The frame a request puts on the wire.
Frame Sent(const PacketRequest& request)
{
    // A request whose byte 2 is already the frame end is a 3-byte read such as 01 01 04. Any other
    // request is a full 28-byte frame.
    const int length = request.bytes[2] == kFrameEnd ? 3 : 28;
    return Frame(request.bytes.begin(), request.bytes.begin() + length);
}

// The frames received, each by the name the test gave it (unnamed ones in hex), so that a
// failure shows what went out in which order.
QStringList Named(const std::vector<Frame>& received, const std::map<QString, Frame>& names)
{
    QStringList out;
    for (const Frame& frame : received) {
        // The first name whose frame is equal byte for byte wins. An unnamed frame prints as hex,
        // such as "01 85 04".
        const auto named = std::find_if(names.begin(), names.end(), [&frame](const auto& name) {
            return name.second == frame;
        });
        QString text;
        for (std::uint8_t byte : frame)
            text += QString::asprintf("%02x ", byte);
        out << (named != names.end() ? named->first : text.trimmed());
    }
    return out;
}

// Members are built in declaration order: sensors before engine, and engine before packets, which
// needs both. ownUnit is always built, even when outside is used instead. The host's three
// callbacks report ready, collect queued messages such as the lost-connection text, and collect
// shown messages such as the size error.
struct Bench {
    // onWorker: the exchanges run on the engine's thread, as they do for a unit on USB.
    // outside: a unit that outlives the bench, to look at once the engine has ended.
    explicit Bench(bool onWorker = false, SimulatedUnit* outside = nullptr)
        : unit(outside ? *outside : ownUnit),
          engine(unit, ExchangeHost{[this] { return ready; },
                                    [this](const std::string& text) { queued.push_back(text); },
                                    [this](const std::string& text) { shown.push_back(text); }}),
          packets(engine, sensors)
    {
        // The link is opened before any request is made.
        unit.OpenControllerLink();
        // Counts status parses only, so tests can tell a parsed status from any other answer.
        packets.onStatusParsed = [this] { ++evaluations; };
        if (onWorker)
            engine.RunOnWorkerThread();
    }
    // Whether every exchange asked for has come back, within a poll's time.
    bool Settled()
    {
        // qWaitFor keeps processing events while it waits, which lets results from the worker
        // thread arrive. It gives up after 3 s.
        return QTest::qWaitFor([this] { return !engine.Busy(); }, 3000);
    }
    SimulatedUnit ownUnit;
    SimulatedUnit& unit;
    bool ready = true;
    std::vector<std::string> queued;
    std::vector<std::string> shown;
    SensorRecords sensors;
    PacketExchange engine;
    ControllerPackets packets;
    int evaluations = 0;
};

using Action = std::function<void(Bench&)>;

// What the program keeps of an answer, field by field.
std::string Kept(const Bench& bench, int packet)
{
    std::ostringstream out;
    // Each byte prints as a blank and two hex digits. Packet numbers not handled below give an
    // empty string.
    const auto hex = [&out](const auto& bytes) {
        for (auto byte : bytes)
            out << ' ' << std::hex << std::setw(2) << std::setfill('0') << int{byte} << std::dec;
    };
    const ControllerPackets& p = bench.packets;
    switch (packet) {
    case 1:
        out << "state " << int{p.Status.SystemState} << " temperatures";
        for (const auto& sensor : bench.sensors)
            out << ' ' << sensor.temperature.load();
        out << " fans " << p.Status.FrontFanRpm << ' ' << p.Status.RearFanRpm << " absent";
        for (const auto& sensor : bench.sensors)
            out << (sensor.name == "N/A" ? " y" : " n");
        break;
    case 2:
        out << "unit " << char(p.Config.UnitLetter) << " display "
            << char(p.Config.DisplayTypeLetter) << " hours " << p.Config.OperationHours << " data";
        hex(p.Config.data);
        break;
    case 3: {
        const FanBootRecord& f = p.FanBoot;
        out << "first " << f.FirstSpeedField << " front " << f.FrontMinSpeed << ' '
            << f.FrontMaxSpeed << " boot " << f.BootTemperature << " kept";
        for (int word : f.KeptWords)
            out << ' ' << word;
        out << " rear " << f.RearMinSpeed << ' ' << f.RearMaxSpeed << " bytes";
        hex(f.KeptBytes);
        break;
    }
    case 6:
        hex(p.Line1Echo);
        break;
    case 7:
        hex(p.Line2Echo);
        break;
    }
    return out.str();
}

} // namespace

Q_DECLARE_METATYPE(Action)

class TestPacketExchange : public QObject {
    Q_OBJECT
private slots:
    void statusAnswerIsParsed()
    {
        Bench bench;
        // The unit's -405 tenths come back as -40, and -995 on sensor 4 marks that sensor absent
        // and renames it. The request sent is the 3-byte 01 01 04.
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
        // On sensor 1 the same -995 is kept as -99, and the name the program gave it stays.
        bench.unit.ForceTemperatureTenths(1, -995);
        bench.packets.RequestStatus();
        QCOMPARE(bench.sensors[0].temperature.load(), -99);
        QCOMPARE(bench.sensors[0].name, QString("Evaporator"));
    }

    void answersThatAreNotParsed_data()
    {
        QTest::addColumn<std::vector<std::uint8_t>>("answer");
        // Each row is a reply that must not be parsed: too short, a packet number of 4 or 5, or
        // byte 2 not a data marker. None of them counts as a lost connection either.
        QTest::newRow("3-byte acknowledgement")
            << std::vector<std::uint8_t>{kFrameStart, 1, kFrameEnd};
        QTest::newRow("3 bytes with a data marker")
            << std::vector<std::uint8_t>{kFrameStart, 1, kDataMarker};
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
        // The reply carries number 2 although 1 was asked for, so it updates Config and not
        // Status. The third data byte is stored as 2, not the 9 sent.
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
        // Each row is a fault that must queue one message and reset both pipes, OUT 0x02 and then
        // IN 0x81.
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
        // This request is the retry, and it succeeds. No second message is queued, because the
        // queue still holds only the first.
        bench.packets.RequestStatus();
        QCOMPARE(bench.evaluations, 1);
        QCOMPARE(bench.queued.size(), std::size_t{1});
    }

    void malformedRequestSendsFourBytes()
    {
        Bench bench;
        PacketRequest request = ReadRequest(1);
        // A corrupted first byte makes the engine send 4 bytes and show the size error.
        request.bytes[0] = 9;
        bench.engine.ExchangePacket(request);
        QCOMPARE(bench.shown, std::vector<std::string>{"Error in size : 4"});
        QCOMPARE(bench.unit.Frames().back().size(), std::size_t{4});
    }

    void nothingHappensBeforeTheLinkIsReady()
    {
        Bench bench;
        // With the link not ready, neither reads nor writes send anything, and nothing is
        // reported.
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
        // An exception from the parse callback is shown as "Error: " plus its text. The status
        // already parsed stays in the record.
        bench.packets.onStatusParsed = [] { throw std::runtime_error("window gone"); };
        bench.unit.ForceStateCode(6);
        bench.packets.RequestStatus();
        QCOMPARE(bench.shown, std::vector<std::string>{"Error: window gone"});
        QCOMPARE(bench.packets.Status.SystemState, 6);
    }

    void configIsWrittenOnlyOnceHoursAreKnown()
    {
        Bench bench;
        // Hours of -1 and of 0 both hold the write back. Only after the start-up reads bring 1234
        // does it go out.
        bench.packets.Config.OperationHours = -1;
        bench.packets.WriteConfigPacket();
        bench.packets.Config.OperationHours = 0;
        bench.packets.WriteConfigPacket();
        QVERIFY(bench.unit.Frames().empty());

        bench.packets.ReadInitialPackets();
        QCOMPARE(bench.packets.Config.OperationHours, 1234);
        bench.packets.WriteConfigPacket();
        const auto frame = bench.unit.Frames().back();
        QCOMPARE(frame.size(), std::size_t{28});
        QCOMPARE(frame[1], 2);
        QCOMPARE(frame[3 + 2], 2); // the unit sent 7 here
    }

    void initialReadsAskForOneTwoThreeSix()
    {
        Bench bench;
        std::vector<int> pauses;
        // Each of the four reads is followed by a 50 ms inline pause, and packet 3 of the
        // simulated unit gives a boot temperature of -330.
        bench.engine.onInlinePause = [&pauses](int ms) { pauses.push_back(ms); };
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

    // Every frame the program sends, byte for byte.
    void framesOnTheWire_data()
    {
        // Each row pairs an action on the bench with the exact frames it must put on the wire.
        QTest::addColumn<Action>("action");
        QTest::addColumn<std::vector<Frame>>("frames");
        QTest::newRow("01 status poll") << Action([](Bench& b) { b.packets.RequestStatus(); })
                                        << std::vector<Frame>{Hex("01 01 04")};
        QTest::newRow("01 02 03 06 start-up reads")
            << Action([](Bench& b) { b.packets.ReadInitialPackets(); })
            << std::vector<Frame>{Hex("01 01 04"), Hex("01 02 04"), Hex("01 03 04"),
                                  Hex("01 06 04")};
        QTest::newRow("02 written back after its reply, unit and hours changed")
            << Action([](Bench& b) {
                   // In the reply, 34 12 is 0x1234 (4660 hours). The write puts 'C' (43) and ff ff
                   // for 0xFFFF there, and the third data byte goes out as 02 although 07 was
                   // received.
                   b.packets.ComDataPacket2Packet({0x40, 'F',  7,    'W',  0x44, 0x45, 0x46, 0x47,
                                                   0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0xFE, 0xFF,
                                                   0x50, 0x34, 0x12, 0x53, 0x54, 0x55, 0x56, 0x57});
                   b.packets.Config.UnitLetter = 'C';
                   b.packets.Config.OperationHours = 0xFFFF;
                   b.packets.WriteConfigPacket();
               })
            << std::vector<Frame>{Hex("01 02 02 40 43 02 57 44 45 46 47 48 49 4a 4b 4c 4d fe ff "
                                      "50 ff ff 53 54 55 56 57 04")};
        QTest::newRow("03 fans and boot temperature, after its reply")
            << Action([](Bench& b) {
                   // The words go out little-endian: 2100 is 34 08, -330 is b6 fe and 2200 is 98
                   // 08. KeptBytes 9 8 7 6 fill the last four data bytes.
                   b.packets.ComDataPacket3Packet({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                                   0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
                                                   0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27});
                   FanBootRecord& f = b.packets.FanBoot;
                   f.FirstSpeedField = 2100;
                   f.FrontMinSpeed = 1600;
                   f.FrontMaxSpeed = 1800;
                   f.BootTemperature = -330;
                   f.KeptWords = {0x0101, 0x0202, 0xFFFF, 4};
                   f.RearMinSpeed = 600;
                   f.RearMaxSpeed = 2200;
                   f.KeptBytes = {9, 8, 7, 6};
                   b.packets.WriteFanBootPacket();
               })
            << std::vector<Frame>{Hex("01 03 02 34 08 40 06 08 07 b6 fe 01 01 02 02 ff ff 04 00 "
                                      "58 02 98 08 09 08 07 06 04")};
        // "Koldan" is followed by 10 blanks, which completes 16 characters, and then 8 more blanks
        // fill the 24 data bytes.
        QTest::newRow("06 line 1 primary")
            << Action([](Bench& b) { b.packets.SendLine1Primary("Koldan"); })
            << std::vector<Frame>{Hex("01 06 02 4b 6f 6c 64 61 6e 20*10 20*8 04")};
        QTest::newRow("06 line 1 secondary") << Action([](Bench& b) {
            // The literal is split so that \xB2 does not take the following C as another hex
            // digit.
            b.packets.SendLine1Secondary("-40\xB2"
                                         "C");
        }) << std::vector<Frame>{Hex("01 06 02 2d 34 30 b2 43 20*11 20*8 04")};
        // "1800MHz 12%     " keeps 16 characters, so "overflow" is dropped.
        QTest::newRow("07 line 2, cut at 16")
            << Action([](Bench& b) { b.packets.SendLine2("1800MHz 12%     overflow"); })
            << std::vector<Frame>{
                   Hex("01 07 02 31 38 30 30 4d 48 7a 20 31 32 25 20 20 20 20 20 20*8 04")};
        QTest::newRow("06 07 blank display")
            << Action([](Bench& b) { b.packets.BlankDisplay(); })
            << std::vector<Frame>{Hex("01 06 02 20*24 04"), Hex("01 07 02 20*24 04")};
        // The shutdown command is a 3-byte frame, 01 85 04.
        QTest::newRow("85 critical shutdown")
            << Action([](Bench& b) { b.packets.SendShutdownCommand(); })
            << std::vector<Frame>{Hex("01 85 04")};
    }
    void framesOnTheWire()
    {
        QFETCH(Action, action);
        QFETCH(std::vector<Frame>, frames);
        // Each row runs once in place and once on the worker, and must give the same frames both
        // times.
        for (const bool onWorker : {false, true}) {
            Bench bench(onWorker);
            action(bench);
            QVERIFY(bench.Settled());
            QCOMPARE(bench.unit.Frames(), frames);
        }
    }

    // On the engine's thread: one exchange at a time, each answer parsed here before the next
    // step, and the records the same as when the exchanges run in place.
    void workerThreadKeepsTheOrder()
    {
        std::vector<std::string> kept;
        for (const bool onWorker : {false, true}) {
            Bench bench(onWorker);
            std::vector<std::string> steps;
            bench.packets.onConfigParsed = [&steps](int hours) {
                steps.push_back("hours " + std::to_string(hours));
            };
            bench.packets.ReadInitialPackets();
            // In place, the reads finish before the call returns. On the worker they are still
            // running, so Busy is true.
            QCOMPARE(bench.engine.Busy(), onWorker);
            // The step runs after the four reads. Its own write and the nested step come before
            // the status requested after it, which gives 6 frames and 2 status parses.
            bench.engine.Then([&] {
                steps.push_back("read " + std::to_string(bench.unit.Frames().size()));
                bench.packets.WriteConfigPacket();
                bench.engine.Then([&] { steps.push_back("written"); });
            });
            bench.packets.RequestStatus();
            QVERIFY(bench.Settled());
            QCOMPARE(steps, (std::vector<std::string>{"hours 1234", "read 4", "written"}));
            QCOMPARE(bench.unit.Frames().size(), std::size_t{6});
            // The step's own write goes out before the status asked for after it.
            QCOMPARE(bench.unit.Frames()[4][1], std::uint8_t{2});
            QCOMPARE(bench.unit.Frames()[5][1], std::uint8_t{1});
            QCOMPARE(bench.evaluations, 2);
            kept.push_back(Kept(bench, 1) + Kept(bench, 2) + Kept(bench, 3) + Kept(bench, 6));
        }
        // The records kept must be the same whether the exchanges ran in place or on the worker.
        QCOMPARE(kept[1], kept[0]);
    }

    // A unit that stopped answering: each failure is told and resets both pipes, and the
    // next exchange still goes out.
    void workerThreadReportsLostConnection()
    {
        Bench bench(true);
        bench.unit.Unplug();
        // Two failed polls give two messages and two OUT-then-IN resets. After Plug, the next poll
        // is parsed.
        bench.packets.RequestStatus();
        bench.packets.RequestStatus();
        QVERIFY(bench.Settled());
        QCOMPARE(bench.queued,
                 (std::vector<std::string>{kConnectionLostMessage, kConnectionLostMessage}));
        QCOMPARE(bench.unit.PipeResets(), (std::vector<std::uint8_t>{0x02, 0x81, 0x02, 0x81}));
        bench.unit.Plug();
        bench.packets.RequestStatus();
        QVERIFY(bench.Settled());
        QCOMPARE(bench.evaluations, 1);
    }

    // Polls that fall due while the unit is busy: each waits for the exchange running, none
    // is skipped, and a silent unit never collects a pile of them.
    void pollsAskedWhileTheUnitIsBusy_data()
    {
        QTest::addColumn<bool>("pollRunning"); // else another tick's line 1 is running
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("polls");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<int>("pollsRun");
        const QStringList one{"line 2", "status"};
        QTest::newRow("one poll behind the line-1 tick")
            << false << false << 1 << QStringList{"line 1"} + one << 1;
        QTest::newRow("five polls during one long exchange: one poll after it")
            << false << false << 5 << QStringList{"line 1"} + one << 1;
        QTest::newRow("five polls, the unit falling silent: one poll after it")
            << false << true << 5 << QStringList{"line 1"} + one << 1;
        QTest::newRow("three polls while a poll's frames run: once more, right behind")
            << true << false << 3 << one + one << 2;
    }
    void pollsAskedWhileTheUnitIsBusy()
    {
        QFETCH(bool, pollRunning);
        QFETCH(bool, silent);
        QFETCH(int, polls);
        QFETCH(QStringList, frames);
        QFETCH(int, pollsRun);
        Bench bench(true);
        // Each exchange takes 30 ms, so the polls fall due while the unit is still busy.
        bench.unit.SetExchangeDelay(30);
        int runs = 0;
        const auto poll = [&bench, &runs] {
            ++runs;
            bench.packets.SendLine2("1800MHz 12%");
            bench.packets.RequestStatus();
        };
        if (pollRunning)
            bench.engine.SchedulePoll(poll);
        else
            bench.packets.SendLine1Secondary("Quorvel");
        for (int i = 0; i < polls; ++i)
            bench.engine.SchedulePoll(poll);
        // The unit falls silent after the work is queued. Its frames still go out, but no status
        // is parsed.
        bench.unit.SetSilent(silent); // while the unit is being driven
        QVERIFY(bench.Settled());
        const std::map<QString, Frame> names{{"line 1", Sent(LinePacket(6, "Quorvel"))},
                                             {"line 2", Sent(LinePacket(7, "1800MHz 12%"))},
                                             {"status", Hex("01 01 04")}};
        QCOMPARE(Named(bench.unit.Frames(), names), frames);
        QCOMPARE(runs, pollsRun);
        // A silent unit sends frames that get no answer, so nothing is evaluated.
        QCOMPARE(bench.evaluations, silent ? 0 : pollsRun);
    }

    // The final command goes right after the exchange running, ahead of what waits.
    void finalCommandGoesAheadOfWhatWaits()
    {
        Bench bench(true);
        bench.unit.SetExchangeDelay(20);
        bench.packets.RequestStatus();
        bench.packets.SendLine2("waiting");
        bench.engine.SchedulePoll([&bench] { bench.packets.RequestStatus(); });
        bench.packets.SendShutdownCommand();
        QVERIFY(bench.Settled());
        QCOMPARE(bench.unit.Frames(),
                 (std::vector<Frame>{Hex("01 01 04"), Hex("01 85 04"),
                                     Sent(LinePacket(7, "waiting")), Hex("01 01 04")}));
    }

    // At exit the waiting reads, refreshes, polls, pauses and steps are dropped; what the unit
    // is owed goes out after the exchange running, then the exit's own frames. A unit that
    // does not answer during the exit has the exit frames given up, and the log is told.
    void exitSendsWhatIsOwed_data()
    {
        QTest::addColumn<bool>("busy"); // a read running, steps of each kind waiting
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QStringList>("told");
        const QStringList owed{"status", "final command", "fan edit", "line 1 edit"};
        const QStringList exit{"hours", "blank line 1", "blank line 2"};
        QTest::newRow("answering unit: what is owed, then all three exit frames")
            << true << false << false << owed + exit << QStringList{};
        QTest::newRow("silent unit: what is owed is tried, the exit frames given up")
            << true << true << false << owed
            << QStringList{"Unit did not answer at exit: operation hours not written, display "
                           "not blanked"};
        QTest::newRow("silent unit, nothing waiting: given up after the first time-out")
            << false << true << false << QStringList{"hours"}
            << QStringList{"Unit did not answer at exit: display not blanked"};
        QTest::newRow("driven in place, silent: the same")
            << false << true << true << QStringList{"hours"}
            << QStringList{"Unit did not answer at exit: display not blanked"};
    }
    void exitSendsWhatIsOwed()
    {
        QFETCH(bool, busy);
        QFETCH(bool, silent);
        QFETCH(bool, inPlace);
        QFETCH(QStringList, frames);
        QFETCH(QStringList, told);
        // The unit lives outside the bench, so its frames can be read after the engine has ended
        // with the scope.
        SimulatedUnit unit;
        std::map<QString, Frame> names{{"status", Hex("01 01 04")},
                                       {"final command", Hex("01 85 04")},
                                       {"line 1 edit", Sent(LinePacket(6, "Edited"))},
                                       {"blank line 1", Hex("01 06 02 20*24 04")},
                                       {"blank line 2", Hex("01 07 02 20*24 04")}};
        QStringList reports; // written on the exchange thread, read once it has ended
        int evaluations = 0;
        bool stepRan = false;
        bool polled = false;
        {
            Bench bench(!inPlace, &unit);
            bench.packets.ReadInitialPackets();
            QVERIFY(bench.Settled());
            // The start-up frames are dropped, so only frames from the exit path are compared.
            unit.ClearRecording();
            const int parsedBefore = bench.evaluations;
            unit.SetExchangeDelay(30);
            unit.SetSilent(silent);
            bench.packets.Config.OperationHours = 1300;
            // The expected hours frame is built from the config after it was set to 1300.
            names["hours"] = Sent(ConfigPacket(bench.packets.Config));
            if (busy) {
                bench.packets.RequestStatus();
                bench.packets.FanBoot.BootTemperature = -250;
                names["fan edit"] = Sent(FanBootPacket(bench.packets.FanBoot));
                bench.packets.WriteFanBootPacket(FrameKind::Owed);
                bench.packets.SendLine2("refresh");
                bench.engine.SchedulePoll([&polled] { polled = true; });
                bench.engine.Pause(10);
                bench.engine.Then([&stepRan] { stepRan = true; });
                bench.packets.SendLine1Primary("Edited", FrameKind::Owed);
                bench.packets.SendShutdownCommand();
            }
            bench.packets.FinishForExit(
                [&reports](const std::string& text) { reports << QString::fromStdString(text); });
            // Asked for after FinishForExit, so it must never reach the wire.
            bench.packets.RequestStatus(); // asked for after the exit: never sent
            evaluations = bench.evaluations - parsedBefore;
        }
        QCOMPARE(Named(unit.Frames(), names), frames);
        QCOMPARE(reports, told);
        // Answers that arrive during the exit change no status.
        QCOMPARE(evaluations, 0); // answers during the exit are not parsed
        QVERIFY(!stepRan);
        QVERIFY(!polled);
    }

    // Every answer the program parses, as it arrives on the wire, and what it keeps of it.
    void answersAsParsed_data()
    {
        QTest::addColumn<Frame>("answer");
        QTest::addColumn<int>("packet");
        QTest::addColumn<std::string>("kept");
        // Unused status bytes hold 0x7f/0xee so that a field read from the wrong place shows.
        QTest::newRow("01 status, all five sensors")
            << Hex("01 01 02 7f 7f 54 6b fe ff 00 f6 ff 09 00 1d fc 10 27 40 06 ee ee ee ee ee "
                   "ee ee 04")
            << 1
            << std::string("state 84 temperatures -40 25 -1 0 -99 fans 10000 1600 "
                           "absent n n n n y");
        // 7fff and 8000 are the 16-bit limits, 3276 and -3276. fc22 (-990) and fc19 (-999) mark
        // their sensors absent, while ff9d (-99) gives -9 and does not.
        QTest::newRow("01 status, extremes")
            << Hex("01 01 02 00 00 ff ff 7f 00 80 22 fc 19 fc 9d ff ff ff fe ff 00 00 00 00 00 00 "
                   "00 04")
            << 1
            << std::string("state 255 temperatures 3276 -3276 -99 -99 -9 fans 65535 65534 "
                           "absent n n y y n");
        // Hours 34 12 give 4660, and the third data byte is kept as 02 although 07 arrived.
        QTest::newRow("02 configuration")
            << Hex("01 02 02 40 46 07 57 44 45 46 47 48 49 4a 4b 4c 4d fe ff 50 34 12 53 54 55 56 "
                   "57 04")
            << 2
            << std::string("unit F display W hours 4660 data 40 46 02 57 44 45 46 47 48 49 4a 4b "
                           "4c 4d fe ff 50 34 12 53 54 55 56 57");
        QTest::newRow("03 fans and boot temperature")
            << Hex("01 03 02 34 08 40 06 08 07 b6 fe 01 01 02 02 ff ff 04 00 58 02 98 08 a0 a1 a2 "
                   "a3 04")
            << 3
            << std::string("first 2100 front 1600 1800 boot -330 kept 257 514 65535 4 rear 600 "
                           "2200 bytes a0 a1 a2 a3");
        // An echo is kept as all 24 data bytes, including bytes that are not text.
        QTest::newRow("06 line 1 echo")
            << Hex("01 06 02 4b 6f 6c 64 61 6e 20 20 20 20 20 20 20 20 20 20 00 01 02 03 04 05 06 "
                   "ff 04")
            << 6
            << std::string(" 4b 6f 6c 64 61 6e 20 20 20 20 20 20 20 20 20 20 00 01 02 03 04 05 06 "
                           "ff");
        QTest::newRow("07 line 2 echo")
            << Hex("01 07 02 31 38 30 30 4d 48 7a 20 31 32 25 20 20 20 20 20 20 20 20 20 20 20 20 "
                   "20 04")
            << 7
            << std::string(" 31 38 30 30 4d 48 7a 20 31 32 25 20 20 20 20 20 20 20 20 20 20 20 20 "
                           "20");
    }
    void answersAsParsed()
    {
        QFETCH(Frame, answer);
        QFETCH(int, packet);
        QFETCH(std::string, kept);
        // Every row must be a full 28-byte answer, since other lengths count as a lost connection.
        QCOMPARE(answer.size(), std::size_t{28});
        Bench bench;
        bench.unit.SetNextAnswer(answer);
        // Every answer comes back to a status request and is parsed for the number it carries.
        bench.packets.RequestStatus();
        QCOMPARE(Kept(bench, packet), kept);
        QVERIFY(bench.queued.empty());
    }
};

// The exchange tests run without a GUI.
QTEST_GUILESS_MAIN(TestPacketExchange)
#include "tst_packet_exchange.moc"
