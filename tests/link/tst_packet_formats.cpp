// The frames as the unit sees them and the records as the program reads them.
#include "link/PacketFormats.h"

#include <QTest>

using namespace koldan;

namespace {

// Every byte starts at zero and only the listed offsets are set. Each value is cast to uint8_t, so
// only its low 8 bits are stored.
PacketData Bytes(std::initializer_list<std::pair<int, int>> values)
{
    PacketData data{};
    for (auto [offset, value] : values)
        data[offset] = static_cast<std::uint8_t>(value);
    return data;
}

// Copies the first `length` bytes of the request. The default of 28 covers a whole frame as these
// tests read it: three leading bytes, 24 data bytes at offsets 3 to 26, and a closing byte at 27.
QByteArray Wire(const PacketRequest& request, int length = 28)
{
    return QByteArray(reinterpret_cast<const char*>(request.bytes.data()), length);
}

} // namespace

class TestPacketFormats : public QObject {
    Q_OBJECT
private slots:
    // Raw values are tenths of a degree, and the results show truncation toward zero. For example,
    // -9 gives 0 rather than -1, and -405 gives -40. Both -995 and -990 come out as -99.
    void temperatureTruncatesTowardZero_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("degrees");
        QTest::newRow("absent -995") << -995 << -99;
        QTest::newRow("absent -990") << -990 << -99;
        QTest::newRow("-405") << -405 << -40;
        QTest::newRow("-10") << -10 << -1;
        QTest::newRow("-9") << -9 << 0;
        QTest::newRow("-5") << -5 << 0;
        QTest::newRow("9") << 9 << 0;
        QTest::newRow("255") << 255 << 25;
    }
    void temperatureTruncatesTowardZero()
    {
        QFETCH(int, raw);
        QFETCH(int, degrees);
        // Splits the 16-bit value into two bytes, low first. For example, -405 is 0xFE6B, so it is
        // sent as 0x6B then 0xFE at offsets 5 and 6, which feed temperatures[1].
        const auto low = static_cast<std::uint8_t>(raw & 0xFF);
        const auto high = static_cast<std::uint8_t>((raw >> 8) & 0xFF);
        const DecodedStatus status = DecodeStatus(Bytes({{5, low}, {6, high}}));
        QCOMPARE(status.temperatures[1], degrees);
    }

    void statusFieldsComeFromTheirBytes()
    {
        // -400 as low 0x70, high 0xFE; fans little-endian unsigned; 10000 rpm kept as is.
        const DecodedStatus status = DecodeStatus(
            Bytes({{2, 84}, {3, 0x70}, {4, 0xFE}, {13, 0x10}, {14, 0x27}, {15, 0x40}, {16, 0x06}}));
        QCOMPARE(status.systemState, 84);
        QCOMPARE(status.temperatures[0], -40);
        QCOMPARE(status.frontFanRpm, 10000);
        // Bytes 15 and 16 hold 0x40 and 0x06, which read low byte first as 0x0640, or 1600.
        QCOMPARE(status.rearFanRpm, 1600);
    }

    void configWriteGivesBackTheReplyExceptHostFields()
    {
        // Each byte is set to 0x40 plus its offset, so every byte is distinct and any byte moved
        // or dropped by the round trip shows in the comparison.
        PacketData reply{};
        for (int i = 0; i < kDataBytes; ++i)
            reply[i] = static_cast<std::uint8_t>(0x40 + i);
        reply[1] = 'C';
        reply[2] = 7;
        reply[3] = 'W';
        reply[17] = 0x10; // 272 hours
        reply[18] = 0x01;
        ConfigRecord config;
        DecodeConfig(reply, config);
        QCOMPARE(config.OperationHours, 272);
        QCOMPARE(config.DisplayTypeLetter, 'W');

        // Encoding a record that was decoded but not changed must give back the reply's 24 data
        // bytes, with byte 2 the only difference.
        PacketRequest unchanged = ConfigPacket(config);
        PacketData expected = reply;
        expected[2] = 2; // always written as 2
        QCOMPARE(Wire(unchanged).mid(3, 24),
                 QByteArray(reinterpret_cast<const char*>(expected.data()), 24));

        config.UnitLetter = 'F';
        config.OperationHours = 0x0203;
        const QByteArray changed = Wire(ConfigPacket(config));
        QCOMPARE(changed.left(3), QByteArray("\x01\x02\x02", 3));
        QCOMPARE(changed[3 + 1], 'F');
        // OperationHours 0x0203 is written low byte first at data offsets 17 and 18, which are
        // wire offsets 20 and 21.
        QCOMPARE(changed[3 + 17], '\x03');
        QCOMPARE(changed[3 + 18], '\x02');
        QCOMPARE(changed[27], '\x04');
    }

    void fanBootRoundTrips()
    {
        FanBootRecord fans;
        fans.FirstSpeedField = 2100;
        fans.FrontMinSpeed = 1600;
        fans.FrontMaxSpeed = 1800;
        fans.BootTemperature = -330;
        fans.KeptWords = {1, 0x0203, 0xFFFF, 4};
        fans.RearMinSpeed = 600;
        fans.RearMaxSpeed = 2200;
        fans.KeptBytes = {9, 8, 7, 6};
        const PacketRequest frame = FanBootPacket(fans);
        // -330 is 0xFEB6 in two's complement, stored low byte first at data offset 6.
        QCOMPARE(Wire(frame).mid(3 + 6, 2), QByteArray("\xB6\xFE", 2)); // -330
        PacketData data;
        // Drops the three leading bytes so the data decodes as a reply would.
        std::copy_n(frame.bytes.begin() + 3, kDataBytes, data.begin());
        FanBootRecord read;
        DecodeFanBoot(data, read);
        QCOMPARE(read.BootTemperature, -330);
        QCOMPARE(read.KeptWords, fans.KeptWords);
        QCOMPARE(read.RearMinSpeed, 600);
        QCOMPARE(read.RearMaxSpeed, 2200);
        QCOMPARE(read.KeptBytes, fans.KeptBytes);
    }

    void linePackets_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("20 characters send 16")
            << QByteArray("ABCDEFGHIJKLMNOPQRST") << QByteArray("ABCDEFGHIJKLMNOP        ");
        QTest::newRow("empty sends blanks") << QByteArray() << QByteArray(24, ' ');
        // The literal is split after \xB2 so that the hex escape does not swallow the following
        // 'C'.
        QTest::newRow("short is filled") << QByteArray("-40\xB2"
                                                       "C")
                                         << QByteArray("-40\xB2"
                                                       "C                   ");
    }
    void linePackets()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, data);
        // The line number, 7 here, appears as the frame's second byte.
        const QByteArray wire = Wire(LinePacket(7, std::string_view(text.data(), text.size())));
        QCOMPARE(wire.left(3), QByteArray("\x01\x07\x02", 3));
        QCOMPARE(wire.mid(3, 24), data);
        QCOMPARE(wire[27], '\x04');
    }

    void readRequestIsThreeBytes()
    {
        // A read request is only three bytes long: the same 0x01 and 0x04 that bracket a full
        // frame, with the command byte between them.
        QCOMPARE(Wire(ReadRequest(kShutdownCommand), 3), QByteArray("\x01\x85\x04", 3));
    }
};

// The Q_OBJECT class is defined in this .cpp, so the generated .moc file must be included at the
// end.
QTEST_APPLESS_MAIN(TestPacketFormats)
#include "tst_packet_formats.moc"
