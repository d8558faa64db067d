/*
 * Implements a WDU_-named USB driver interface on top of libusb. WDU_Init registers a hotplug
 * callback for each match table and starts an event thread. HotplugCallback only queues each
 * event. The event thread drains that queue: for an arrival it opens the device, adds it to a
 * global list and calls the attach handler; for a departure it removes the device and calls the
 * detach handler. Device requests (info, interface, pipe reset, transfer) look the handle up in
 * that list under a time-bounded lock and hold a shared_ptr to the entry while they work.
 * WDU_Uninit stops the thread, drops the driver's devices and exits libusb.
 */
#include "link/usb/UsbLibrary.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <libusb.h>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace koldan::usb {

// Owns a device reference and, once opened, its handle. uniqueId is bus << 8 | address, so bus 3
// at address 7 gives 0x0307; DeviceLeft recomputes the same value to find the entry.
struct DeviceContext {
    DeviceContext(DriverContext* owner, libusb_device* dev)
        : driver(owner), device(libusb_ref_device(dev)),
          uniqueId(static_cast<std::uint32_t>(libusb_get_bus_number(dev)) << 8 |
                   libusb_get_device_address(dev))
    {}
    ~DeviceContext()
    {
        if (handle) {
            // claimedInterface stays -1 until WDU_SetInterface claims one, so an unclaimed handle
            // is closed without a release.
            if (claimedInterface >= 0)
                libusb_release_interface(handle, claimedInterface);
            libusb_close(handle);
        }
        libusb_unref_device(device);
    }
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    DriverContext* driver;
    libusb_device* device;
    libusb_device_handle* handle = nullptr;
    DeviceInfo info;
    std::uint32_t uniqueId;
    int claimedInterface = -1;
};

struct PendingEvent {
    bool arrived;
    libusb_device* device; // referenced until handled
};

struct DriverContext {
    libusb_context* usb = nullptr;
    EventTable events;
    std::vector<libusb_hotplug_callback_handle> registrations;
    std::thread eventThread;
    // Set by WDU_Uninit. Events handled after it are skipped, but their device references are
    // still dropped.
    std::atomic<bool> stopping{false};
    std::mutex pendingMutex;
    std::deque<PendingEvent> pending;
    // Atomic because the event thread writes it while WDU_LastOpenFailure reads it from the
    // caller's thread.
    std::atomic<Status> lastOpenFailure{kSuccess};
};

namespace {

using DevicePtr = std::shared_ptr<DeviceContext>;

// The device list is shared by the event thread and the caller's thread. A request holds
// its own reference while it runs, so a detach during a transfer cannot free the handle
// under it.
// A lock whose wait is bounded, made of a plain mutex and a condition variable: a timed
// mutex's timed lock goes to a C library call that thread checkers do not all see.
class BoundedLock {
public:
    // Returns false if the lock is still held when the wait ends. The lock is not reentrant: a
    // thread that already holds it waits out the full time.
    bool LockWithin(std::chrono::seconds wait)
    {
        std::unique_lock guard(mutex_);
        if (!released_.wait_for(guard, wait, [this] { return !held_; }))
            return false;
        held_ = true;
        return true;
    }
    void Unlock()
    {
        {
            std::lock_guard guard(mutex_);
            held_ = false;
        }
        // The waiter is notified after the inner mutex is released, so it can take that mutex as
        // soon as it wakes.
        released_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

BoundedLock gListLock;
std::list<DevicePtr> gDevices;

class ListLock {
public:
    // Held reports whether the lock was won within kListLockWaitSeconds; callers that check it
    // return kTimeoutExpired when it was not.
    ListLock() : locked_(gListLock.LockWithin(std::chrono::seconds(kListLockWaitSeconds))) {}
    ~ListLock()
    {
        if (locked_)
            gListLock.Unlock();
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
    bool Held() const { return locked_; }

private:
    bool locked_;
};

// Maps libusb codes to this library's statuses; any code not listed becomes kRequestFailed.
Status FromLibusb(int error)
{
    switch (error) {
    case LIBUSB_SUCCESS:
        return kSuccess;
    case LIBUSB_ERROR_TIMEOUT:
        return kTimeoutExpired;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return kDeviceNotFound;
    case LIBUSB_ERROR_PIPE:
        return kStall;
    case LIBUSB_ERROR_OVERFLOW:
        return kDataOverrun;
    case LIBUSB_ERROR_ACCESS:
        return kAccessDenied;
    case LIBUSB_ERROR_NO_MEM:
        return kInsufficientResources;
    case LIBUSB_ERROR_INVALID_PARAM:
        return kInvalidParameter;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return kNotSupported;
    default:
        return kRequestFailed;
    }
}

Status AddDeviceToDevList(const DevicePtr& device)
{
    ListLock lock;
    if (!lock.Held())
        return kTimeoutExpired;
    // New devices go to the front, so lookups see the newest entry first.
    gDevices.push_front(device);
    return kSuccess;
}

Status RemoveDeviceFromDevList(std::uint32_t uniqueId, DevicePtr* removed)
{
    ListLock lock;
    if (!lock.Held())
        return kTimeoutExpired;
    for (auto it = gDevices.begin(); it != gDevices.end(); ++it) {
        if ((*it)->uniqueId == uniqueId) {
            *removed = *it;
            gDevices.erase(it);
            return kSuccess;
        }
    }
    return kDeviceNotFound;
}

void RemoveAllDevicesFromDevList(DriverContext* driver)
{
    // Declared before the lock so that it is destroyed after the lock is released: device handles
    // close outside the lock.
    std::list<DevicePtr> released; // freed outside the lock
    ListLock lock;
    for (auto it = gDevices.begin(); it != gDevices.end();) {
        if ((*it)->driver == driver) {
            released.push_back(*it);
            it = gDevices.erase(it);
        } else {
            ++it;
        }
    }
}

// A device request's first step: the handle must be one the list holds.
Status FindDeviceByCtx(DeviceHandle device, DevicePtr* found)
{
    // A null handle fails before the lock is taken.
    if (!device)
        return kDeviceNotFound;
    ListLock lock;
    if (!lock.Held())
        return kTimeoutExpired;
    for (const auto& entry : gDevices) {
        // Matched by raw pointer identity. The shared_ptr handed out keeps the context alive once
        // the lock is dropped.
        if (entry.get() == device) {
            *found = entry;
            return kSuccess;
        }
    }
    return kDeviceNotFound;
}

Status ReadDeviceInfo(libusb_device* device, DeviceInfo& info)
{
    libusb_device_descriptor descriptor{};
    if (int rc = libusb_get_device_descriptor(device, &descriptor); rc != 0)
        return FromLibusb(rc);
    info.vendorId = descriptor.idVendor;
    info.productId = descriptor.idProduct;

    libusb_config_descriptor* config = nullptr;
    if (int rc = libusb_get_active_config_descriptor(device, &config); rc != 0)
        return FromLibusb(rc);
    // Only alternate setting 0 of the first interface is read. A configuration without interfaces
    // leaves the info with its defaults and an empty pipe list.
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
        const libusb_interface_descriptor& active = config->interface[0].altsetting[0];
        info.interfaceNumber = active.bInterfaceNumber;
        info.alternateSetting = active.bAlternateSetting;
        for (int i = 0; i < active.bNumEndpoints; ++i) {
            const libusb_endpoint_descriptor& endpoint = active.endpoint[i];
            PipeInfo pipe;
            pipe.address = endpoint.bEndpointAddress;
            // The transfer-type bits of bmAttributes select the PipeType.
            pipe.type = static_cast<PipeType>(endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK);
            pipe.maxPacketSize = endpoint.wMaxPacketSize;
            info.pipes.push_back(pipe);
        }
    }
    libusb_free_config_descriptor(config);
    return kSuccess;
}

void DeviceArrived(DriverContext* driver, libusb_device* dev)
{
    DevicePtr device;
    try {
        // If allocation fails, the arrival is dropped without notice.
        device = std::make_shared<DeviceContext>(driver, dev);
    } catch (const std::bad_alloc&) {
        return;
    }
    // On failure the context is destroyed on return, which drops its device reference, and the
    // status is kept for WDU_LastOpenFailure.
    if (int rc = libusb_open(dev, &device->handle); rc != 0) {
        device->handle = nullptr;
        driver->lastOpenFailure = rc == LIBUSB_ERROR_ACCESS ? kAccessDenied : FromLibusb(rc);
        return;
    }
    // A successful open clears any earlier failure.
    driver->lastOpenFailure = kSuccess;
    // A kernel driver holding the interface is set aside while we hold it.
    libusb_set_auto_detach_kernel_driver(device->handle, 1);

    // The device must be in the list before the info is read, because WDU_GetDeviceInfo finds
    // devices only through the list.
    if (AddDeviceToDevList(device) != kSuccess)
        return;
    DeviceInfo* info = nullptr;
    if (WDU_GetDeviceInfo(device.get(), &info) != kSuccess) {
        DevicePtr removed;
        RemoveDeviceFromDevList(device->uniqueId, &removed);
        return;
    }
    device->info = *info;
    // The handler decides whether to keep the device. If it returns false, the entry is removed
    // and, once its last reference goes, closed.
    const bool taken = driver->events.attach(device.get(), info, driver->events.userData);
    // The info block is freed right after attach returns, so a handler must copy what it keeps.
    // device->info holds the copy that transfers use.
    WDU_PutDeviceInfo(info);
    if (!taken) {
        DevicePtr removed;
        RemoveDeviceFromDevList(device->uniqueId, &removed);
    }
}

void DeviceLeft(DriverContext* driver, libusb_device* dev)
{
    // Same formula as the DeviceContext constructor, so the departing device matches its entry.
    const std::uint32_t uniqueId = static_cast<std::uint32_t>(libusb_get_bus_number(dev)) << 8 |
                                   libusb_get_device_address(dev);
    DevicePtr removed;
    if (RemoveDeviceFromDevList(uniqueId, &removed) != kSuccess)
        return;
    // The detach handler runs only for a device that was in the list.
    if (driver->events.detach)
        driver->events.detach(removed.get(), driver->events.userData);
}

// libusb may run this on any thread that handles events, also during registration; it only
// queues the event for the event thread, which may then open and select the device.
int LIBUSB_CALL HotplugCallback(libusb_context* usb, libusb_device* dev, libusb_hotplug_event event,
                                void* userData)
{
    // The extra reference keeps the device valid until the event thread handles it. The interrupt
    // then wakes that thread from its wait.
    auto* driver = static_cast<DriverContext*>(userData);
    {
        std::lock_guard guard(driver->pendingMutex);
        driver->pending.push_back(
            {event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, libusb_ref_device(dev)});
    }
    libusb_interrupt_event_handler(usb);
    return 0;
}

void HandlePendingEvents(DriverContext* driver)
{
    for (;;) {
        PendingEvent event{};
        {
            std::lock_guard guard(driver->pendingMutex);
            if (driver->pending.empty())
                return;
            // Each event is popped under the lock and handled outside it, so callbacks can queue
            // more events while one is being handled.
            event = driver->pending.front();
            driver->pending.pop_front();
        }
        // Once stopping, remaining events are drained only to drop their references.
        if (!driver->stopping) {
            if (event.arrived)
                DeviceArrived(driver, event.device);
            else
                DeviceLeft(driver, event.device);
        }
        libusb_unref_device(event.device);
    }
}

void EventThread(DriverContext* driver)
{
    while (!driver->stopping) {
        HandlePendingEvents(driver);
        // Sleeps in poll() until libusb has something; interrupted at uninit.
        timeval wait{60, 0};
        libusb_handle_events_timeout_completed(driver->usb, &wait, nullptr);
    }
    // A final drain releases references queued after stopping was set.
    HandlePendingEvents(driver);
}

} // namespace

std::string LibraryVersion()
{
    const libusb_version* version = libusb_get_version();
    // Joins the major, minor, micro and nano numbers with dots.
    return std::to_string(version->major) + '.' + std::to_string(version->minor) + '.' +
           std::to_string(version->micro) + '.' + std::to_string(version->nano);
}

DriverHandle InvalidDriverHandle()
{
    // An all-ones pointer marks an invalid handle. It is distinct from null, but both are treated
    // as no driver.
    return reinterpret_cast<DriverHandle>(~std::uintptr_t{0});
}

Status WDU_Init(DriverHandle* driverOut, const MatchTable* tables, std::uint32_t tableCount,
                const EventTable& events, std::uint32_t /*options*/)
{
    *driverOut = InvalidDriverHandle();
    auto* driver = new (std::nothrow) DriverContext;
    if (!driver)
        return kInsufficientResources;

    Status status = kSuccess;
    const libusb_version* version = libusb_get_version();
    if (int rc = libusb_init(&driver->usb); rc != 0) {
        driver->usb = nullptr;
        status = kCannotOpen;
    } else if (version->major == 1 && version->minor == 0 && version->micro < 21) {
        status = kIncorrectVersion; // interrupting the event thread needs 1.0.21
    } else if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        status = kNotSupported;
    }

    // The event table is copied even when setup has failed.
    driver->events = events;
    // Without an attach handler, no callback is registered and no thread is started, yet
    // initialisation still succeeds.
    if (status == kSuccess && events.attach) {
        int eventMask = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED;
        if (events.detach)
            eventMask |= LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
        for (std::uint32_t i = 0; i < tableCount && status == kSuccess; ++i) {
            const MatchTable& match = tables[i];
            libusb_hotplug_callback_handle registration = 0;
            // LIBUSB_HOTPLUG_ENUMERATE reports devices already connected as arrivals too. A zero
            // match field means any value.
            int rc = libusb_hotplug_register_callback(
                driver->usb, static_cast<libusb_hotplug_event>(eventMask), LIBUSB_HOTPLUG_ENUMERATE,
                match.VendorId ? match.VendorId : LIBUSB_HOTPLUG_MATCH_ANY,
                match.ProductId ? match.ProductId : LIBUSB_HOTPLUG_MATCH_ANY,
                match.DeviceClass ? match.DeviceClass : LIBUSB_HOTPLUG_MATCH_ANY, HotplugCallback,
                driver, &registration);
            // The first failed registration ends the loop; registrations made before it are
            // removed by WDU_Uninit.
            if (rc != 0)
                status = FromLibusb(rc);
            else
                driver->registrations.push_back(registration);
        }
        if (status == kSuccess) {
            try {
                driver->eventThread = std::thread(EventThread, driver);
            } catch (const std::system_error&) {
                status = kInsufficientResources;
            }
        }
    }

    if (status != kSuccess) {
        // Tears down whatever part of the setup succeeded.
        WDU_Uninit(driver);
        return status;
    }
    *driverOut = driver;
    return kSuccess;
}

void WDU_Uninit(DriverHandle driver)
{
    if (driver && driver != InvalidDriverHandle()) {
        // stopping is set before the interrupt, so the woken thread sees it and leaves its loop.
        driver->stopping = true;
        if (driver->usb) {
            for (auto registration : driver->registrations)
                libusb_hotplug_deregister_callback(driver->usb, registration);
            libusb_interrupt_event_handler(driver->usb);
        }
        // The thread is joined before devices are removed, so no handler runs while the list is
        // being emptied.
        if (driver->eventThread.joinable())
            driver->eventThread.join();
        RemoveAllDevicesFromDevList(driver);
        // Events queued after the thread's last drain are unreferenced here.
        for (const PendingEvent& event : driver->pending)
            libusb_unref_device(event.device);
        if (driver->usb)
            libusb_exit(driver->usb);
        delete driver;
    }
}

Status WDU_GetDeviceInfo(DeviceHandle handle, DeviceInfo** info)
{
    DevicePtr device;
    // The info is read again from the descriptors on each call rather than taken from the cached
    // device->info.
    if (Status status = FindDeviceByCtx(handle, &device); status != kSuccess)
        return status;
    // The caller frees this block with WDU_PutDeviceInfo.
    auto* block = new (std::nothrow) DeviceInfo;
    if (!block)
        return kInsufficientResources;
    if (Status status = ReadDeviceInfo(device->device, *block); status != kSuccess) {
        delete block;
        return status;
    }
    *info = block;
    return kSuccess;
}

void WDU_PutDeviceInfo(DeviceInfo* info)
{
    delete info;
}

Status WDU_SetInterface(DeviceHandle handle, std::uint32_t interfaceNumber,
                        std::uint32_t alternateSetting)
{
    DevicePtr device;
    if (Status status = FindDeviceByCtx(handle, &device); status != kSuccess)
        return status;
    const int number = static_cast<int>(interfaceNumber);
    // An interface is claimed only when it differs from the one already claimed, but the alternate
    // setting is applied on every call.
    if (device->claimedInterface != number) {
        if (int rc = libusb_claim_interface(device->handle, number); rc != 0)
            return FromLibusb(rc);
        device->claimedInterface = number;
    }
    return FromLibusb(libusb_set_interface_alt_setting(device->handle, number,
                                                       static_cast<int>(alternateSetting)));
}

Status WDU_ResetPipe(DeviceHandle handle, std::uint32_t pipe)
{
    DevicePtr device;
    if (Status status = FindDeviceByCtx(handle, &device); status != kSuccess)
        return status;
    // Clears a halt on the endpoint given by the pipe address.
    return FromLibusb(libusb_clear_halt(device->handle, static_cast<unsigned char>(pipe)));
}

Status WDU_Transfer(DeviceHandle handle, std::uint32_t pipe, std::uint32_t read,
                    std::uint32_t /*options*/, std::uint8_t* buffer, std::uint32_t size,
                    std::uint32_t* transferred, const std::uint8_t* setup, std::uint32_t timeoutMs)
{
    // Zeroed first, so every early return reports no bytes moved.
    if (transferred)
        *transferred = 0;
    DevicePtr device;
    if (Status status = FindDeviceByCtx(handle, &device); status != kSuccess)
        return status;

    int actual = 0;
    int rc = 0;
    // Pipe 0 is a control transfer built from the 8-byte setup: request type, request, then value
    // and index as little-endian words.
    if (pipe == 0) {
        if (!setup)
            return kInvalidParameter;
        rc = libusb_control_transfer(device->handle, setup[0], setup[1],
                                     static_cast<std::uint16_t>(setup[2] | setup[3] << 8),
                                     static_cast<std::uint16_t>(setup[4] | setup[5] << 8), buffer,
                                     static_cast<std::uint16_t>(size), timeoutMs);
        // A non-negative result is the byte count, which is then turned into success.
        if (rc >= 0) {
            actual = rc;
            rc = 0;
        }
    } else {
        const PipeInfo* info = nullptr;
        // The pipe must be one of the cached endpoints, and its direction bit must agree with the
        // read flag.
        for (const PipeInfo& candidate : device->info.pipes)
            if (candidate.address == pipe)
                info = &candidate;
        const bool pipeIsIn = (pipe & LIBUSB_ENDPOINT_IN) != 0;
        if (!info || pipeIsIn != (read != 0))
            return kInvalidParameter;
        const auto endpoint = static_cast<unsigned char>(pipe);
        // Only interrupt and bulk endpoints are served; any other type is reported as unsupported.
        if (info->type == PipeType::Interrupt)
            rc = libusb_interrupt_transfer(device->handle, endpoint, buffer, static_cast<int>(size),
                                           &actual, timeoutMs);
        else if (info->type == PipeType::Bulk)
            rc = libusb_bulk_transfer(device->handle, endpoint, buffer, static_cast<int>(size),
                                      &actual, timeoutMs);
        else
            return kNotSupported;
    }
    // The byte count is reported even when the transfer failed part-way, for example on a
    // time-out.
    if (transferred)
        *transferred = static_cast<std::uint32_t>(actual);
    return FromLibusb(rc);
}

Status WDU_LastOpenFailure(DriverHandle driver)
{
    // A missing or invalid driver reports success.
    if (!driver || driver == InvalidDriverHandle())
        return kSuccess;
    return driver->lastOpenFailure;
}

} // namespace koldan::usb
