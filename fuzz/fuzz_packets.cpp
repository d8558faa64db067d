// The packet exchange and the answer parsers over a scripted transport: the fuzzer chooses
// which packets the program sends and what comes back (any length, any bytes, or a failing
// transfer). Beyond "no crash" it checks what each exchange must leave behind: the request
// on the wire, the lost-connection reaction, the records a data answer fills, and that a
// configuration or fan record written back reproduces the answer it was read from.
//
// Input, read front to back: an operation byte and its arguments, then one script entry per
// transfer: a byte below 0xF8 is an answer of (byte % 89) bytes that follow; 0xF8 and above
// is a failing transfer.
#include "link/ControllerPackets.h"
#include "link/PacketExchange.h"
#include "link/usb/UsbStatus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace koldan;

namespace {

using Frame = std::vector<std::uint8_t>;

// Aborting turns a broken expectation into a crash that the fuzzer records with the input that
// caused it.
void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Hands out the fuzzer's bytes front to back; once they run out, Byte yields 0, so Bytes always
// returns exactly count bytes padded with zeros and an exhausted script answers every further
// transfer with an empty answer.
class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return offset_ >= size_; }
    std::uint8_t Byte() { return Empty() ? 0 : data_[offset_++]; }
    Frame Bytes(std::size_t count)
    {
        Frame bytes;
        while (bytes.size() < count)
            bytes.push_back(Byte());
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// One recorded transfer: the bytes sent, the bytes answered and the value TransferPair returned,
// which is the answer length or a failure code.
struct Exchange {
    Frame request;
    Frame answer; // what the unit answered, when the transfer did not fail
    std::uint32_t result = 0;
};

// Stands in for the controller link: driver and link setup always succeed, and each transfer
// consumes one script entry.
class ScriptedTransport final : public ControllerTransport {
public:
    explicit ScriptedTransport(Script& script) : script_(script) {}

    bool EnsureDriverInstalled() override { return true; }
    bool OpenControllerLink() override { return true; }
    std::uint32_t TransferPair(const std::uint8_t* request, int length, std::uint8_t* answer,
                               int capacity) override
    {
        // Lets the harness verify the previous exchange and take a snapshot before this transfer
        // can change anything.
        if (beforeTransfer)
            beforeTransfer();
        // The only request sizes the exchange may send: 3 for a read request, 28 for a data frame
        // and 4 for anything else.
        Check(length == 3 || length == 4 || length == 28, "request length");
        Check(capacity == kAnswerReadSize, "read size");
        Exchange exchange;
        exchange.request.assign(request, request + length);
        const std::uint8_t kind = script_.Byte();
        // Eight entries for kinds 0xF8..0xFF; 0xF8 returns 0, which VerifyLast also treats as a
        // failed transfer because only 3 or 28 count as success.
        static const std::uint32_t kFailures[] = {0,
                                                  usb::kTimeoutExpired,
                                                  usb::kDeviceNotFound,
                                                  usb::kStall,
                                                  usb::kDataOverrun,
                                                  usb::kRequestFailed,
                                                  usb::kDeviceGone,
                                                  usb::kInvalidParameter};
        if (kind >= 0xF8) {
            exchange.result = kFailures[kind - 0xF8];
        } else {
            // The returned result is the answer's length, so a script answer of exactly 3 or 28
            // bytes is a good exchange and any other length is treated as a lost connection.
            exchange.answer = script_.Bytes(kind % (kAnswerReadSize + 1));
            std::copy(exchange.answer.begin(), exchange.answer.end(), answer);
            exchange.result = static_cast<std::uint32_t>(exchange.answer.size());
        }
        exchanges.push_back(exchange);
        return exchange.result;
    }
    // Resets are kept in order so VerifyLast can require the out pipe to be reset before the in
    // pipe.
    void ResetControllerPipe(std::uint8_t pipe) override { resets.push_back(pipe); }

    std::function<void()> beforeTransfer;
    std::vector<Exchange> exchanges;
    Frame resets;

private:
    Script& script_;
};

// Everything the parsers may change.
struct Snapshot {
    StatusRecord status;
    ConfigRecord config;
    FanBootRecord fans;
    PacketData line1{};
    PacketData line2{};
    std::array<int, 5> temperatures{};
    std::array<QString, 5> names;

    // Temperatures are read with load(), so the snapshot holds plain ints that can be compared
    // with ==.
    static Snapshot Of(const ControllerPackets& packets, const SensorRecords& sensors)
    {
        Snapshot s;
        s.status = packets.Status;
        s.config = packets.Config;
        s.fans = packets.FanBoot;
        s.line1 = packets.Line1Echo;
        s.line2 = packets.Line2Echo;
        for (int i = 0; i < 5; ++i) {
            s.temperatures[i] = sensors[i].temperature.load();
            s.names[i] = sensors[i].name;
        }
        return s;
    }
    // Sensor temperatures and names belong to the status comparison because a status answer is
    // what updates them.
    bool SameStatus(const Snapshot& o) const
    {
        return status.SystemState == o.status.SystemState &&
               status.FrontFanRpm == o.status.FrontFanRpm &&
               status.RearFanRpm == o.status.RearFanRpm && temperatures == o.temperatures &&
               names == o.names;
    }
    bool SameConfig(const Snapshot& o) const
    {
        return config.data == o.config.data && config.UnitLetter == o.config.UnitLetter &&
               config.DisplayTypeLetter == o.config.DisplayTypeLetter &&
               config.OperationHours == o.config.OperationHours;
    }
    // Fan records are compared through their encoded packets, so equal means identical bytes on
    // the wire.
    bool SameFans(const Snapshot& o) const
    {
        return FanBootPacket(fans).bytes == FanBootPacket(o.fans).bytes;
    }
};

// Little-endian and sign-extended: low 0x9C with high 0xFF gives 0xFF9C, which is -100 tenths,
// that is -10 whole degrees.
int Signed16(std::uint8_t low, std::uint8_t high)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

// Drives ControllerPackets over a PacketExchange whose host answers readiness from ready_,
// collects queued messages in queued_ and message boxes in shown_; engine_ and packets_ are
// declared after the members they use, so they are constructed after them.
class Harness {
public:
    explicit Harness(Script& script)
        : script_(script), transport_(script),
          engine_(transport_,
                  ExchangeHost{[this] { return ready_; },
                               [this](const std::string& text) { queued_.push_back(text); },
                               [this](const std::string& text) { shown_.push_back(text); }}),
          packets_(engine_, sensors_)
    {
        // Installed in the body because the hook calls into packets_ and sensors_, which are built
        // only once the initialiser list has run.
        transport_.beforeTransfer = [this] { BeforeTransfer(); };
    }

    void Run()
    {
        while (!script_.Empty()) {
            const std::size_t before = transport_.exchanges.size();
            const std::size_t shownBefore = shown_.size();
            ready_ = true;
            std::optional<Frame> expectedRequest;
            // One operation per loop pass, chosen by the next byte modulo 10.
            switch (script_.Byte() % 10) {
            case 0:
                packets_.RequestStatus();
                expectedRequest = Frame{1, 1, 4};
                break;
            case 1:
                packets_.ReadInitialPackets();
                break;
            case 2: {
                // Hours above zero count as a configuration already read; otherwise writing must
                // send nothing. The frame is built before the write so it reflects the state the
                // write starts from.
                const bool known = packets_.Config.OperationHours > 0;
                const PacketRequest frame = ConfigPacket(packets_.Config);
                packets_.WriteConfigPacket();
                if (!known)
                    Check(transport_.exchanges.size() == before, "config written unread");
                else
                    expectedRequest = Frame(frame.bytes.begin(), frame.bytes.end());
                break;
            }
            case 3: {
                const PacketRequest frame = FanBootPacket(packets_.FanBoot);
                packets_.WriteFanBootPacket();
                expectedRequest = Frame(frame.bytes.begin(), frame.bytes.end());
                break;
            }
            case 4:
            case 5: {
                const std::uint8_t number = script_.Byte() % 2 ? 7 : 6;
                const Frame text = script_.Bytes(script_.Byte() % 24);
                const std::string_view view(reinterpret_cast<const char*>(text.data()),
                                            text.size());
                number == 6 ? packets_.SendLine1Primary(view) : packets_.SendLine2(view);
                Frame frame{1, number, 2};
                for (std::size_t i = 0; i < 24; ++i)
                    frame.push_back(i < 16 && i < text.size() ? text[i] : ' ');
                frame.push_back(4);
                expectedRequest = frame;
                break;
            }
            case 6:
                packets_.BlankDisplay();
                break;
            case 7:
                packets_.SendShutdownCommand();
                expectedRequest = Frame{1, 0x85, 4};
                break;
            case 8: {
                PacketRequest request;
                const Frame bytes = script_.Bytes(28);
                std::copy(bytes.begin(), bytes.end(), request.bytes.begin());
                // Bytes 1, 5, 4, ... form a read and send 3 bytes; a frame that starts with 1 and
                // ends with 4 sends all 28; any other frame sends 4 and must raise a size message
                // box.
                const bool read = bytes[0] == 1 && bytes[2] == 4;
                const bool data = !read && bytes[0] == 1 && bytes[27] == 4;
                engine_.ExchangePacket(request);
                const std::size_t length = read ? 3 : data ? 28 : 4;
                expectedRequest = Frame(bytes.begin(), bytes.begin() + length);
                Check((read || data) == (shown_.size() == shownBefore), "size message");
                if (!read && !data)
                    Check(shown_.back() == "Error in size : 4", "size message text");
                // The expected size message is discarded so the generic message-box check after
                // the switch passes.
                shown_.resize(shownBefore);
                break;
            }
            case 9:
                // With the link not ready, a status request must produce no transfer at all.
                ready_ = false;
                packets_.RequestStatus();
                Check(transport_.exchanges.size() == before, "exchange before the link is ready");
                break;
            }
            Check(shown_.size() == shownBefore, "unexpected message box");
            // Only the operation's first transfer is compared; operations without a single known
            // request leave expectedRequest empty.
            if (expectedRequest && transport_.exchanges.size() > before)
                Check(transport_.exchanges[before].request == *expectedRequest, "request bytes");
            // BeforeTransfer verifies an exchange only when another transfer follows, so the
            // operation's last exchange is verified here.
            VerifyLast();
        }
    }

private:
    void BeforeTransfer()
    {
        VerifyLast();
        before_ = Snapshot::Of(packets_, sensors_);
        queuedBefore_ = queued_.size();
        resetsBefore_ = transport_.resets.size();
        pending_ = true;
    }

    // What the last exchange must have left behind.
    void VerifyLast()
    {
        if (!pending_)
            return;
        pending_ = false;
        const Exchange& ex = transport_.exchanges.back();
        const Snapshot after = Snapshot::Of(packets_, sensors_);

        // A failed transfer must queue the lost-connection message exactly once and reset the out
        // pipe, then the in pipe; a good one must do neither.
        const bool success = ex.result == 3 || ex.result == 28;
        if (success) {
            Check(queued_.size() == queuedBefore_, "status queued after a good exchange");
            Check(transport_.resets.size() == resetsBefore_, "pipe reset after a good exchange");
        } else {
            Check(queued_.size() == queuedBefore_ + 1 && queued_.back() == kConnectionLostMessage,
                  "lost connection not reported");
            Check(transport_.resets.size() == resetsBefore_ + 2 &&
                      transport_.resets[resetsBefore_] == kPipeOut &&
                      transport_.resets[resetsBefore_ + 1] == kPipeIn,
                  "pipes not reset in order");
        }

        // Only a whole data answer is parsed; it reads nothing beyond what arrived.
        const Frame& a = ex.answer;
        // Only a 28-byte answer with 1 in its first byte and 2 in its third is parsed; its second
        // byte is the packet number, and 0 means no record may change.
        const bool parsed = ex.result == 28 && a[0] == 1 && a[2] == 2;
        const int number = parsed ? a[1] : 0;
        PacketData data{};
        if (parsed)
            std::copy_n(a.begin() + 3, kDataBytes, data.begin());

        // Each record may change only when the answer carries its own packet number.
        Check(number == 1 || after.SameStatus(before_), "status changed");
        Check(number == 2 || after.SameConfig(before_), "configuration changed");
        Check(number == 3 || after.SameFans(before_), "fan record changed");
        Check(number == 6 || after.line1 == before_.line1, "line 1 echo changed");
        Check(number == 7 || after.line2 == before_.line2, "line 2 echo changed");

        if (number == 1) {
            // Status payload: state at byte 2, five signed temperatures in tenths at bytes 3..12,
            // then front and rear fan speeds little-endian at 13..14 and 15..16.
            Check(after.status.SystemState == data[2], "state");
            for (int i = 0; i < 5; ++i) {
                const int tenths = Signed16(data[3 + 2 * i], data[4 + 2 * i]);
                Check(after.temperatures[i] == tenths / 10, "temperature");
                // Sensor 0 is never marked absent; any other sensor reading AbsentReading must be
                // named "N/A", and every other name must stay as it was.
                if (i > 0 && tenths / 10 == AbsentReading)
                    Check(after.names[i] == "N/A", "absent sensor not marked");
                else
                    Check(after.names[i] == before_.names[i], "sensor name changed");
            }
            Check(after.status.FrontFanRpm == (data[13] | data[14] << 8), "front fan");
            Check(after.status.RearFanRpm == (data[15] | data[16] << 8), "rear fan");
        } else if (number == 2) {
            // The written-back configuration must match the answer's payload, except that byte 2
            // is expected to be 2 whatever arrived there.
            PacketData expected = data;
            expected[2] = 2;
            const PacketRequest back = ConfigPacket(after.config);
            Check(std::equal(expected.begin(), expected.end(), back.bytes.begin() + 3),
                  "configuration written back differs from the answer");
            Check(after.config.OperationHours == (data[17] | data[18] << 8), "hours");
        } else if (number == 3) {
            const PacketRequest back = FanBootPacket(after.fans);
            // The fan record written back must reproduce the payload byte for byte.
            Check(std::equal(data.begin(), data.end(), back.bytes.begin() + 3),
                  "fan record written back differs from the answer");
        } else if (number == 6) {
            // Line echoes keep the raw payload unchanged.
            Check(after.line1 == data, "line 1 echo");
        } else if (number == 7) {
            Check(after.line2 == data, "line 2 echo");
        }
    }

    Script& script_;
    ScriptedTransport transport_;
    // Read by the exchange host before each exchange; Run sets it true for every operation except
    // the not-ready case.
    bool ready_ = true;
    // Messages the exchange queues, such as the lost-connection message.
    std::vector<std::string> queued_;
    // Message boxes the exchange shows, such as the size error.
    std::vector<std::string> shown_;
    SensorRecords sensors_;
    PacketExchange engine_;
    ControllerPackets packets_;

    // True from the start of a transfer until VerifyLast has checked what it left behind.
    bool pending_ = false;
    // State before the pending transfer, compared with the state after it.
    Snapshot before_;
    std::size_t queuedBefore_ = 0;
    std::size_t resetsBefore_ = 0;
};

} // namespace

// A fresh harness per input, so no records, messages or resets carry over from earlier inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Script script(data, size);
    Harness harness(script);
    harness.Run();
    return 0;
}
