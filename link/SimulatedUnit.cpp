/*
 * Simulates the controller behind ControllerTransport. TransferPair records each request,
 * optionally waits, and then builds a reply through Answer. Answer serves reads of packets 1, 2,
 * 3, 6 and 7 from the data it holds, stores writes to 2, 3, 6 and 7, and acknowledges anything
 * else with a three-byte frame. Status reads go through StatusData, which advances a poll counter
 * that drives the reported state and moves the evaporator reading toward a target. Scenario
 * setters force values or reshape the next replies. All state sits behind mutex_, and the attach
 * and display callbacks run only after the lock is released.
 */
#include "link/SimulatedUnit.h"

#include "link/usb/UsbStatus.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace koldan {

namespace {

constexpr int kAmbientTenths = 235;
constexpr int kTargetTenths = -405;
constexpr int kAbsentTenths = -999;
// State codes follow the poll count: polls 1..2 report 0, polls 3..7 report 2 (2 + 5 = 7), and
// poll 8 onward reports 1.
constexpr int kPowerUpPolls = 2;
constexpr int kBootDelayPolls = 5;

// Wraps the data in the same 28-byte data frame the host writes, so the host decodes the reply
// with its own layout.
std::vector<std::uint8_t> DataAnswer(std::uint8_t number, const PacketData& data)
{
    const PacketRequest frame = DataRequest(number, data);
    return {frame.bytes.begin(), frame.bytes.end()};
}

// Only the first 16 of the 24 bytes are shown; the remaining eight are never displayed.
std::string LineText(const PacketData& line)
{
    return std::string(line.begin(), line.begin() + 16);
}

} // namespace

SimulatedUnit::SimulatedUnit()
{
    // Packet 02 as a unit leaves the factory: display type 'E', Celsius, some hours run,
    // and bytes we do not interpret but must be given back unchanged.
    for (int i = 0; i < kDataBytes; ++i)
        config_[i] = static_cast<std::uint8_t>(0x30 + i);
    config_[1] = 'C';
    // Byte 2 starts as 7. A config decoded by DecodeConfig and written back carries 2 in this byte
    // instead.
    config_[2] = 7;
    config_[3] = 'E';
    // Operation hours occupy bytes 17..18, where DecodeConfig and SetOperationHours read and write
    // them.
    PutWord(config_, 17, 1234);

    // Laid out as DecodeFanBoot reads it: words at bytes 0..7, kept words at 8..15, the rear pair
    // at 16..19 and kept bytes at 20..23. The boot temperature of -330 tenths equals the
    // evaporator's starting value.
    PutWord(fanBoot_, 0, 2100);
    PutWord(fanBoot_, 2, 1600);
    PutWord(fanBoot_, 4, 1800);
    PutWord(fanBoot_, 6, -330);
    for (int i = 0; i < 4; ++i)
        PutWord(fanBoot_, 8 + 2 * i, 0x0101 * (i + 1));
    PutWord(fanBoot_, 16, 1600);
    PutWord(fanBoot_, 18, 1800);
    for (int i = 0; i < 4; ++i)
        fanBoot_[20 + i] = static_cast<std::uint8_t>(0xA0 + i);
    line1_.fill(' ');
    line2_.fill(' ');
}

bool SimulatedUnit::OpenControllerLink()
{
    std::lock_guard lock(mutex_);
    // SetPresentAtOpen(false) makes an open fail even while plugged; Plug sets presence back to
    // true.
    opened_ = presentAtOpen_ && plugged_;
    return opened_;
}

void SimulatedUnit::Plug()
{
    // The callback is copied under the lock and called after the lock is released. The mutex is
    // not recursive, so a callback that calls back into the unit does not block on it.
    std::function<void()> attached;
    {
        std::lock_guard lock(mutex_);
        plugged_ = true;
        presentAtOpen_ = true;
        attached = attached_;
    }
    if (attached)
        attached();
}

void SimulatedUnit::Unplug()
{
    std::lock_guard lock(mutex_);
    // opened_ is left as it is: transfers fail only while plugged_ is false.
    plugged_ = false;
}

bool SimulatedUnit::Plugged() const
{
    std::lock_guard lock(mutex_);
    return plugged_;
}

bool SimulatedUnit::WatchForUnit(std::function<void()> attached)
{
    std::lock_guard lock(mutex_);
    // Always reports success. The stored callback is called only from Plug.
    attached_ = std::move(attached);
    return true;
}

void SimulatedUnit::StopWatchingForUnit()
{
    std::lock_guard lock(mutex_);
    attached_ = nullptr;
}

std::vector<std::vector<std::uint8_t>> SimulatedUnit::Frames() const
{
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<std::uint8_t> SimulatedUnit::PipeResets() const
{
    std::lock_guard lock(mutex_);
    return pipeResets_;
}

void SimulatedUnit::ClearRecording()
{
    std::lock_guard lock(mutex_);
    frames_.clear();
    pipeResets_.clear();
}

std::string SimulatedUnit::DisplayLine1() const
{
    std::lock_guard lock(mutex_);
    return LineText(line1_);
}

std::string SimulatedUnit::DisplayLine2() const
{
    std::lock_guard lock(mutex_);
    return LineText(line2_);
}

void SimulatedUnit::ForceStateCode(std::optional<int> code)
{
    std::lock_guard lock(mutex_);
    forcedState_ = code;
}

void SimulatedUnit::ForceTemperatureTenths(int sensor, std::optional<int> tenths)
{
    std::lock_guard lock(mutex_);
    if (sensor >= 1 && sensor <= 5)
        forcedTenths_[sensor - 1] = tenths;
}

void SimulatedUnit::ForceFanRpm(std::optional<int> front, std::optional<int> rear)
{
    std::lock_guard lock(mutex_);
    forcedFront_ = front;
    forcedRear_ = rear;
}

void SimulatedUnit::SetPresentAtOpen(bool present)
{
    std::lock_guard lock(mutex_);
    presentAtOpen_ = present;
}

void SimulatedUnit::SetSilent(bool silent)
{
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

void SimulatedUnit::SetAnswerLength(int length)
{
    std::lock_guard lock(mutex_);
    answerLength_ = length;
}

void SimulatedUnit::SetNextAnswer(std::vector<std::uint8_t> answer)
{
    std::lock_guard lock(mutex_);
    nextAnswer_ = std::move(answer);
}

void SimulatedUnit::SetExchangeDelay(int milliseconds)
{
    std::lock_guard lock(mutex_);
    // Negative delays are clamped to 0.
    exchangeDelayMs_ = std::max(milliseconds, 0);
}

void SimulatedUnit::SetOperationHours(int hours)
{
    std::lock_guard lock(mutex_);
    // Rewrites only bytes 17..18 of the config data.
    PutWord(config_, 17, hours);
}

PacketData SimulatedUnit::ConfigData() const
{
    std::lock_guard lock(mutex_);
    return config_;
}

PacketData SimulatedUnit::FanBootData() const
{
    std::lock_guard lock(mutex_);
    return fanBoot_;
}

void SimulatedUnit::SetFanBootData(const PacketData& data)
{
    std::lock_guard lock(mutex_);
    fanBoot_ = data;
}

int SimulatedUnit::StatusPolls() const
{
    std::lock_guard lock(mutex_);
    return polls_;
}

std::uint32_t SimulatedUnit::TransferPair(const std::uint8_t* request, int length,
                                          std::uint8_t* answer, int capacity)
{
    int delayMs = 0;
    {
        std::lock_guard lock(mutex_);
        // A closed or unplugged unit returns 0 bytes at once and does not record the request.
        if (!opened_ || !plugged_)
            return 0; // the write fails at once: the device is gone
        // A negative length records an empty frame.
        frames_.emplace_back(request, request + std::max(length, 0));
        // The delay is read under the lock, but the sleep below runs outside it.
        delayMs = exchangeDelayMs_;
    }
    // The wait for the answer holds no lock: the scenario may change meanwhile.
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));

    bool displayChanged = false;
    std::uint32_t result = 0;
    {
        std::lock_guard lock(mutex_);
        // Silence is checked after the delay, so a time-out takes as long as an answer would. The
        // request is already recorded, and Answer is skipped, so writes are not stored and polls
        // are not counted.
        if (silent_)
            return usb::kTimeoutExpired;
        // A one-shot reply is consumed and replaces the computed one. Answer is not run for that
        // request, so a write carried by it is not stored and the poll counter does not move.
        std::vector<std::uint8_t> reply = nextAnswer_ ? *std::exchange(nextAnswer_, std::nullopt)
                                                      : Answer(request, length, displayChanged);
        // The reply is padded with zeros or cut to the set length.
        if (answerLength_ > 0)
            reply.resize(static_cast<std::size_t>(answerLength_), 0);
        // A reply longer than the caller's buffer reports an overrun and copies nothing.
        if (static_cast<int>(reply.size()) > capacity) {
            result = usb::kDataOverrun;
        } else {
            std::copy(reply.begin(), reply.end(), answer);
            result = static_cast<std::uint32_t>(reply.size());
        }
    }
    // Called outside the lock, as the header promises, so the callback may read the display lines.
    if (displayChanged && onDisplayChanged)
        onDisplayChanged();
    return result;
}

void SimulatedUnit::ResetControllerPipe(std::uint8_t pipe)
{
    std::lock_guard lock(mutex_);
    // Only records the pipe; the simulated state is not changed.
    pipeResets_.push_back(pipe);
}

std::vector<std::uint8_t> SimulatedUnit::Answer(const std::uint8_t* request, int length,
                                                bool& displayChanged)
{
    // Byte 1 is the packet number; requests shorter than two bytes are treated as packet 0.
    const std::uint8_t number = length >= 2 ? request[1] : 0;
    // A read must be exactly 3 bytes with the end marker at byte 2. A write must be exactly 28
    // bytes with the data marker at byte 2 and the end marker at byte 27. Any other request falls
    // through to the acknowledgement.
    const bool isRead = length == 3 && request[2] == kFrameEnd;
    const bool isWrite = length == 28 && request[2] == kDataMarker && request[27] == kFrameEnd;
    const std::vector<std::uint8_t> acknowledge{kFrameStart, number, kFrameEnd};

    PacketData data{};
    if (isWrite)
        std::copy_n(request + 3, kDataBytes, data.begin());

    // Reads of packet numbers not listed get the three-byte acknowledgement instead of data.
    if (isRead) {
        switch (number) {
        case 1:
            return DataAnswer(1, StatusData());
        case 2:
            return DataAnswer(2, config_);
        case 3:
            return DataAnswer(3, fanBoot_);
        case 6:
            return DataAnswer(6, line1_);
        case 7:
            return DataAnswer(7, line2_);
        default:
            return acknowledge;
        }
    }
    if (isWrite) {
        switch (number) {
        case 2:
            config_ = data;
            return acknowledge;
        case 3:
            fanBoot_ = data;
            return acknowledge;
        case 6:
            line1_ = data;
            displayChanged = true;
            // Display writes are echoed back as data frames, while config and fan writes get the
            // three-byte acknowledgement.
            return DataAnswer(6, data);
        case 7:
            line2_ = data;
            displayChanged = true;
            return DataAnswer(7, data);
        default:
            return acknowledge;
        }
    }
    return acknowledge; // 0x85 and anything else the unit does not know
}

PacketData SimulatedUnit::StatusData()
{
    // Every status read counts, including those whose state code is forced.
    ++polls_;
    int state = 1;
    if (polls_ <= kPowerUpPolls)
        state = 0;
    else if (polls_ <= kPowerUpPolls + kBootDelayPolls)
        state = 2;
    // The compressor runs throughout: the evaporator closes in on its target.
    evaporatorTenths_ += (kTargetTenths - evaporatorTenths_) * 0.08;

    const int frontMin = ReadUnsigned16(fanBoot_[2], fanBoot_[3]);
    const int frontMax = ReadUnsigned16(fanBoot_[4], fanBoot_[5]);
    const int rearMin = ReadUnsigned16(fanBoot_[16], fanBoot_[17]);
    const int rearMax = ReadUnsigned16(fanBoot_[18], fanBoot_[19]);
    // Cycles through 0, 10 and 20; the front fan adds it and the rear fan subtracts it. With the
    // defaults the front fan reads (1600 + 1800) / 2 = 1700, 1710 or 1720.
    const int wobble = (polls_ % 3) * 10;

    // Sensor 1 is the rounded evaporator value and sensor 2 is 235 plus 0..3. Sensors 3..5 report
    // -999 tenths, which TemperatureFromRaw truncates to -99, the value of AbsentReading.
    std::array<int, 5> tenths{static_cast<int>(std::lround(evaporatorTenths_)),
                              kAmbientTenths + (polls_ % 4), kAbsentTenths, kAbsentTenths,
                              kAbsentTenths};
    for (int i = 0; i < 5; ++i)
        if (forcedTenths_[i])
            tenths[i] = *forcedTenths_[i];

    PacketData data{};
    // A forced state code replaces the computed one, but the poll count still advances above.
    data[2] = static_cast<std::uint8_t>(forcedState_.value_or(state));
    for (int i = 0; i < 5; ++i)
        PutWord(data, 3 + 2 * i, tenths[i]);
    PutWord(data, 13, forcedFront_.value_or((frontMin + frontMax) / 2 + wobble));
    PutWord(data, 15, forcedRear_.value_or((rearMin + rearMax) / 2 - wobble));
    return data;
}

} // namespace koldan
