/*
 * Wraps the exchange engine for the unit's packets. Each request method builds its frame inside
 * Send, which queues it and turns any exception into an error message rather than letting it
 * escape. The constructor registers this object as the engine's parsers and the destructor removes
 * it, so Dispatch, which checks for null, stops calling it once it is gone. Answers return through
 * the ComDataPacket methods, which store the decoded records and set the read flags that decide
 * whether packets 02 and 03 may be written back.
 */
#include "link/ControllerPackets.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace koldan {

namespace {

constexpr int kInitialReadPauseMs = 50;

// What the exit frames given up leave undone, as the operation log tells it.
std::string GivenUpText(const std::vector<PacketRequest>& frames)
{
    // Packets 06 and 07 give the same phrase and are listed once. For frames 02, 06, 07 the result
    // is "Unit did not answer at exit: operation hours not written, display not blanked".
    std::vector<std::string> undone;
    for (const PacketRequest& frame : frames) {
        std::string what = "packet " + std::to_string(frame.bytes[1]) + " not sent";
        if (frame.bytes[1] == 2)
            what = "operation hours not written";
        else if (frame.bytes[1] == 6 || frame.bytes[1] == 7)
            what = "display not blanked";
        if (std::find(undone.begin(), undone.end(), what) == undone.end())
            undone.push_back(what);
    }
    std::string text = "Unit did not answer at exit:";
    for (std::size_t i = 0; i < undone.size(); ++i)
        text += (i == 0 ? " " : ", ") + undone[i];
    return text;
}

} // namespace

ControllerPackets::ControllerPackets(PacketExchange& engine, SensorRecords& sensors)
    : engine_(engine), sensors_(sensors)
{
    engine_.SetParsers(this);
}

ControllerPackets::~ControllerPackets()
{
    engine_.SetParsers(nullptr);
}

// build runs inside the try, so a builder that throws is reported the same way as a failing
// exchange.
template <typename Build> void ControllerPackets::Send(Build build, FrameKind kind)
{
    try {
        engine_.ExchangePacket(build(), kind);
    } catch (const std::exception& error) {
        engine_.Host().showMessage(std::string("Error: ") + error.what());
    }
}

void ControllerPackets::RequestStatus()
{
    Send([] { return ReadRequest(1); });
}

void ControllerPackets::ReadInitialPackets()
{
    for (std::uint8_t number :
         {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}, std::uint8_t{6}}) {
        // number is captured by value, so each lambda builds its own read, and a 50 ms pause step
        // follows each read in the queue.
        Send([number] { return ReadRequest(number); });
        engine_.Pause(kInitialReadPauseMs);
    }
}

void ControllerPackets::ReadMissingRecords()
{
    // The flags are set only when the answers are parsed, so a second call before they arrive
    // queues the reads again.
    if (!configRead_)
        Send([] { return ReadRequest(2); });
    if (!fanBootRead_)
        Send([] { return ReadRequest(3); });
}

bool ControllerPackets::ConfigWritable() const
{
    // A record never read is all zeros: never send that to the unit. Hours of 0 are not
    // written either.
    return configRead_ && Config.OperationHours > 0;
}

void ControllerPackets::WriteConfigPacket(FrameKind kind)
{
    if (!ConfigWritable())
        return;
    // build runs at once inside Send, so the frame carries Config as it is at the time of this
    // call.
    Send([this] { return ConfigPacket(Config); }, kind);
}

void ControllerPackets::WriteFanBootPacket(FrameKind kind)
{
    if (!fanBootRead_)
        return;
    Send([this] { return FanBootPacket(FanBoot); }, kind);
}

void ControllerPackets::SendLine1Primary(std::string_view text, FrameKind kind)
{
    // The record is updated before the frame is queued, even if the link is not ready. The
    // string_view capture is safe because Send calls the lambda before returning.
    SentLine1.assign(text);
    Send([text] { return LinePacket(6, text); }, kind);
}

void ControllerPackets::SendLine1Secondary(std::string_view text)
{
    SentLine1.assign(text);
    Send([text] { return LinePacket(6, text); });
}

void ControllerPackets::SendLine2(std::string_view text)
{
    SentLine2.assign(text);
    Send([text] { return LinePacket(7, text); });
}

void ControllerPackets::BlankDisplay()
{
    // Cleared first, so SentLine1 and SentLine2 are empty while the two empty line packets wait.
    SentLine1.clear();
    SentLine2.clear();
    Send([] { return LinePacket(6, {}); });
    Send([] { return LinePacket(7, {}); });
}

void ControllerPackets::SendShutdownCommand()
{
    // This bypasses Send and its try/catch. The command is handed to the engine's final-command
    // slot, ahead of every waiting step.
    engine_.SendFinalCommand(ReadRequest(kShutdownCommand));
}

void ControllerPackets::FinishForExit(std::function<void(const std::string& text)> givenUp)
{
    // Packet 02 is added only when it is writable; the two blank lines are always added.
    std::vector<PacketRequest> frames;
    if (ConfigWritable())
        frames.push_back(ConfigPacket(Config));
    frames.push_back(LinePacket(6, {}));
    frames.push_back(LinePacket(7, {}));
    SentLine1.clear();
    SentLine2.clear();
    ExitFramesGivenUp tell;
    // With no givenUp, tell stays empty and the engine skips the report. Otherwise the lambda
    // takes ownership of givenUp, because it may run on the exchange thread after this call has
    // returned.
    if (givenUp)
        tell = [givenUp = std::move(givenUp)](const std::vector<PacketRequest>& given) {
            givenUp(GivenUpText(given));
        };
    engine_.FinishForExit(std::move(frames), std::move(tell));
}

void ControllerPackets::ComDataPacket1Packet(const PacketData& data)
{
    const DecodedStatus decoded = DecodeStatus(data);
    // Counts every status answer that was parsed, whatever its content.
    ++statusAnswers_;
    Status.SystemState = decoded.systemState;
    Status.TemperatureTenths = decoded.tenths;
    Status.FrontFanRpm = decoded.frontFanRpm;
    Status.RearFanRpm = decoded.rearFanRpm;
    for (int i = 0; i < 5; ++i)
        sensors_[i].temperature.store(decoded.temperatures[i], std::memory_order_relaxed);
    // An absent sensor stays "N/A" for the rest of the run: its location choice is locked.
    for (int i = 1; i < 5; ++i)
        if (decoded.temperatures[i] == AbsentReading)
            sensors_[i].name = QStringLiteral("N/A");
    // Runs after every field and sensor above has been stored.
    if (onStatusParsed)
        onStatusParsed();
}

void ControllerPackets::ComDataPacket2Packet(const PacketData& data)
{
    DecodeConfig(data, Config);
    // Set only after decoding, so ConfigWritable becomes true once the record is filled, provided
    // the hours are above 0.
    configRead_ = true;
    if (onConfigParsed) {
        try {
            onConfigParsed(Config.OperationHours);
        } catch (const std::exception&) {
            // the caption is a convenience; the record is what counts
        }
    }
}

void ControllerPackets::ComDataPacket3Packet(const PacketData& data)
{
    DecodeFanBoot(data, FanBoot);
    fanBootRead_ = true;
}

void ControllerPackets::ComDataPacket6Packet(const PacketData& data)
{
    // The echoed payload is stored as it came, without decoding.
    Line1Echo = data;
}

void ControllerPackets::ComDataPacket7Packet(const PacketData& data)
{
    Line2Echo = data;
}

} // namespace koldan
