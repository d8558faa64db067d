/*
 * Drives the Koldan unit through the usb layer's WDU_ calls, with libusb used only to check access
 * on Linux. OpenControllerLink registers OnAttach and OnDetach, which run on the library's thread
 * and write into link_, then waits on its AttachEvent for the outcome. WatchForUnit is a separate
 * registration whose callback only passes on the news. TransferPair and ResetControllerPipe work
 * on whichever handle link_ holds at the moment of the call.
 */
#include "link/ControllerLink.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <libusb.h>
#include <unistd.h>
#include <utility>

namespace koldan {

void AttachEvent::Signal()
{
    {
        std::lock_guard guard(mutex_);
        // The flag is set under the lock, and waiters are woken after it is released.
        set_ = true;
    }
    signalled_.notify_all();
}

bool AttachEvent::WaitFor(int milliseconds)
{
    std::unique_lock lock(mutex_);
    // The predicate returns at once if Signal came before the wait, so an early signal is not
    // lost.
    const bool got =
        signalled_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return set_; });
    // Clearing the flag makes the event reset itself: the next wait needs a new Signal.
    set_ = false;
    return got;
}

std::string FindUdevRule()
{
    static const char* const kRuleFolders[] = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                               "/usr/local/lib/udev/rules.d",
                                               "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
    for (const char* folder : kRuleFolders) {
        // The error_code overload makes an unreadable folder count as having no rule instead of
        // throwing.
        std::error_code error;
        const auto path = std::filesystem::path(folder) / kUdevRuleName;
        // Folders are searched in this order, so a rule in /etc wins; an empty string means none
        // was found.
        if (std::filesystem::exists(path, error))
            return path.string();
    }
    return {};
}

UsbControllerLink::~UsbControllerLink()
{
    // The link lives as long as the process; this only runs when the owner is destroyed
    // (tests, or a failed open that already released it).
    StopWatchingForUnit();
    // The handle is valid only after a successful open that has not been released yet.
    if (driver_ != usb::InvalidDriverHandle())
        usb::WDU_Uninit(driver_);
}

bool UsbControllerLink::WatchForUnit(std::function<void()> attached)
{
    // Any earlier watch is ended first, so at most one watch callback exists at a time.
    StopWatchingForUnit();
    attached_ = std::move(attached);
    usb::MatchTable match;
    match.VendorId = kKoldanVendorId;
    match.ProductId = kKoldanProductId;
    usb::EventTable events;
    events.attach = &UsbControllerLink::OnWatchedAttach;
    events.userData = this;
    if (usb::WDU_Init(&watchDriver_, &match, 1, events, usb::kAcknowledgeAttach) == usb::kSuccess)
        return true;
    // After a failed registration the handle is reset, so StopWatchingForUnit does nothing.
    watchDriver_ = usb::InvalidDriverHandle();
    return false;
}

void UsbControllerLink::StopWatchingForUnit()
{
    // Joins the library's event thread: no attach callback runs after this.
    if (watchDriver_ != usb::InvalidDriverHandle())
        usb::WDU_Uninit(std::exchange(watchDriver_, usb::InvalidDriverHandle()));
}

bool UsbControllerLink::OnWatchedAttach(usb::DeviceHandle, const usb::DeviceInfo*, void* userData)
{
    // Only told: the unit is taken up by OpenControllerLink once the watch has ended.
    auto* link = static_cast<UsbControllerLink*>(userData);
    if (link->attached_)
        link->attached_();
    return false;
}

bool UsbControllerLink::EnsureDriverInstalled()
{
    // On Linux the kernel's usbfs is always there; what can be missing is libusb's access
    // to it and the udev rule that lets a normal user open the unit. Nothing is installed.
    libusb_context* probe = nullptr;
    // The context is opened only to prove libusb works, then closed again.
    if (libusb_init(&probe) != 0)
        return false;
    libusb_exit(probe);
    // Root needs no udev rule; any other user needs one to be found.
    return geteuid() == 0 || !FindUdevRule().empty();
}

bool UsbControllerLink::OpenControllerLink()
{
    // All state is reset before registering, because OnAttach may write into link_ as soon as
    // WDU_Init runs.
    link_.deviceHandle = nullptr;
    link_.attachStatus = 0;
    refused_ = false;
    link_.interfaceNumber = 0;
    link_.alternateSetting = 0;

    usb::MatchTable match;
    match.VendorId = kKoldanVendorId;
    match.ProductId = kKoldanProductId;
    usb::EventTable events;
    events.attach = &UsbControllerLink::OnAttach;
    events.detach = &UsbControllerLink::OnDetach;
    events.userData = &link_;

    if (usb::WDU_Init(&driver_, &match, 1, events, usb::kAcknowledgeAttach) != usb::kSuccess) {
        Tell("USB Error");
        driver_ = usb::InvalidDriverHandle();
        return false;
    }
    // Succeeds only if an attach was signalled within kAttachWaitMs, the interface was set, and no
    // detach has cleared the handle since.
    if (link_.attachEvent.WaitFor(kAttachWaitMs) && link_.attachStatus == usb::kSuccess &&
        link_.deviceHandle.load())
        return true;

    if (usb::WDU_LastOpenFailure(driver_) == usb::kAccessDenied) {
        refused_ = true;
        const std::string rule = FindUdevRule();
        Tell("A Koldan unit is connected, but this user is not allowed to open it.\n" +
             (rule.empty() ? std::string("Install the udev rule ") + kUdevRuleName +
                                 " (cmake --install installs it), then unplug and re-plug the "
                                 "unit."
                           : "The udev rule " + rule +
                                 " is installed: unplug and re-plug the unit, or log in again "
                                 "at the machine's own seat."));
    }
    // Every failed open releases its registration, leaving driver_ invalid for the destructor.
    usb::WDU_Uninit(driver_);
    driver_ = usb::InvalidDriverHandle();
    return false;
}

bool UsbControllerLink::OnAttach(usb::DeviceHandle device, const usb::DeviceInfo* info,
                                 void* userData)
{
    auto* link = static_cast<ControllerLinkRecord*>(userData);
    // Only the interface recorded in link_ is taken; any other is declined.
    if (info->interfaceNumber != static_cast<int>(link->interfaceNumber))
        return false;
    if (link->deviceHandle.load())
        return false; // only one unit is driven
    link->deviceHandle = device;
    const usb::Status status =
        usb::WDU_SetInterface(device, link->interfaceNumber, link->alternateSetting);
    link->attachStatus = status;
    const bool taken = status == usb::kSuccess;
    // The handle is cleared again when setting the interface fails, and Signal runs either way, so
    // the waiting open wakes with attachStatus.
    if (!taken)
        link->deviceHandle = nullptr;
    link->attachEvent.Signal();
    return taken;
}

void UsbControllerLink::OnDetach(usb::DeviceHandle device, void* userData)
{
    auto* link = static_cast<ControllerLinkRecord*>(userData);
    usb::DeviceHandle expected = device;
    // The compare-exchange clears the handle only when the detached device is the one held, so
    // another device's detach leaves the link alone.
    link->deviceHandle.compare_exchange_strong(expected, nullptr);
}

std::uint32_t UsbControllerLink::TransferPair(const std::uint8_t* request, int length,
                                              std::uint8_t* answer, int capacity)
{
    const usb::DeviceHandle device = link_.deviceHandle.load();
    std::uint32_t count = 0;
    std::uint8_t requestCopy[28] = {};
    // The request is clamped to 0 through 28 bytes and copied into a zeroed local buffer: a length
    // of 40 sends 28 bytes, a negative one sends none.
    const int toSend = length < 0 ? 0 : (length > 28 ? 28 : length);
    std::copy_n(request, toSend, requestCopy);
    if (usb::WDU_Transfer(device, kPipeOut, 0, 0, requestCopy, static_cast<std::uint32_t>(toSend),
                          &count, nullptr, transferTimeoutMs_) != usb::kSuccess)
        return 0;
    // The answer is read into the caller's buffer up to capacity; the result is the byte count
    // received, or the status when this read fails.
    const usb::Status status =
        usb::WDU_Transfer(device, kPipeIn, 1, 0, answer, static_cast<std::uint32_t>(capacity),
                          &count, nullptr, transferTimeoutMs_);
    return status != usb::kSuccess ? status : count;
}

void UsbControllerLink::ResetControllerPipe(std::uint8_t pipe)
{
    // The reset goes to whichever handle link_ holds at the moment of the call.
    usb::WDU_ResetPipe(link_.deviceHandle.load(), pipe);
}

} // namespace koldan
