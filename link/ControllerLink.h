// The controller link over real USB: finds the unit by vendor and product id, selects its
// interface, and carries one request/answer pair at a time over pipes 0x02 and 0x81.
#pragma once

#include "link/ControllerTransport.h"
#include "link/usb/UsbLibrary.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace koldan {

constexpr std::uint16_t kKoldanVendorId = 0x11DC;
constexpr std::uint16_t kKoldanProductId = 0x0067;
constexpr const char* kUdevRuleName = "70-koldan-control.rules";

// An automatic-reset event: a wait consumes the signal.
class AttachEvent {
public:
    void Signal();
    bool WaitFor(int milliseconds);

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};

// Shared by the library's event thread (attach, detach) and the user-interface thread.
struct ControllerLinkRecord {
    std::uint32_t interfaceNumber = 0;
    std::uint32_t alternateSetting = 0;
    std::atomic<usb::DeviceHandle> deviceHandle{nullptr};
    AttachEvent attachEvent;
    std::atomic<usb::Status> attachStatus{0};
};

class UsbControllerLink final : public ControllerTransport {
public:
    UsbControllerLink() = default;
    ~UsbControllerLink() override;

    bool EnsureDriverInstalled() override;
    bool OpenControllerLink() override;
    std::uint32_t TransferPair(const std::uint8_t* request, int length, std::uint8_t* answer,
                               int capacity) override;
    void ResetControllerPipe(std::uint8_t pipe) override;
    bool UnitRefused() const override { return refused_; }
    bool UnitAttached() const override { return link_.deviceHandle.load() != nullptr; }
    bool WatchForUnit(std::function<void()> attached) override;
    void StopWatchingForUnit() override;

    const ControllerLinkRecord& Record() const { return link_; }
    // How long each transfer of a pair may take (3000 ms; tests shorten it).
    void SetTransferTimeout(std::uint32_t milliseconds) { transferTimeoutMs_ = milliseconds; }

private:
    static bool OnAttach(usb::DeviceHandle device, const usb::DeviceInfo* info, void* userData);
    static void OnDetach(usb::DeviceHandle device, void* userData);
    static bool OnWatchedAttach(usb::DeviceHandle device, const usb::DeviceInfo* info,
                                void* userData);

    ControllerLinkRecord link_;
    usb::DriverHandle driver_ = usb::InvalidDriverHandle();
    usb::DriverHandle watchDriver_ = usb::InvalidDriverHandle();
    std::function<void()> attached_;
    bool refused_ = false;
    std::uint32_t transferTimeoutMs_ = kTransferTimeoutMs;
};

// Where the udev rule that grants access to the unit is installed, or empty when it is not.
std::string FindUdevRule();

} // namespace koldan
