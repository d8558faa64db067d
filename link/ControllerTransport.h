// The narrow seam beneath the controller-link layer: either real USB or the simulated unit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace koldan {

constexpr std::uint8_t kPipeOut = 0x02;
constexpr std::uint8_t kPipeIn = 0x81;
constexpr std::uint32_t kTransferTimeoutMs = 3000;
constexpr int kAttachWaitMs = 3000;

class ControllerTransport {
public:
    virtual ~ControllerTransport() = default;

    // True when the way to the unit is in place; installs nothing.
    virtual bool EnsureDriverInstalled() = 0;
    // True when the unit is attached and its interface selected within 3 s.
    virtual bool OpenControllerLink() = 0;
    // 0 when the write failed, the failing status when the read failed, otherwise the
    // number of bytes read.
    virtual std::uint32_t TransferPair(const std::uint8_t* request, int length,
                                       std::uint8_t* answer, int capacity) = 0;
    virtual void ResetControllerPipe(std::uint8_t pipe) = 0;
    // Called at shutdown; the link itself stays open until the process ends.
    virtual void ExitHook() {}
    // After a failed OpenControllerLink: a unit was there, but this user may not open it
    // (what to do about it has been told).
    virtual bool UnitRefused() const { return false; }
    // False once the unit has been unplugged; a silent unit is still attached.
    virtual bool UnitAttached() const { return true; }
    // For a start that waits for the unit: attached is called, on any thread, when a unit is
    // plugged in; OpenControllerLink then takes it up. False when nothing can be watched.
    virtual bool WatchForUnit(std::function<void()> attached)
    {
        static_cast<void>(attached);
        return false;
    }
    virtual void StopWatchingForUnit() {}

    // Where the link layer tells the user something (set by the window).
    std::function<void(const std::string&)> showMessage;

protected:
    void Tell(const std::string& text) const
    {
        if (showMessage)
            showMessage(text);
    }
};

} // namespace koldan
