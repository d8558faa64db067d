/*
 * Emulates a USB unit under umockdev. The constructor builds a udev record for a device at the
 * given address on bus 1, attaches an ioctl handler to its node and adds the device to the
 * testbed. Each usbfs request from the host reaches HandleIoctl through OnIoctl and is handled
 * under mutex_. Control requests are answered directly. An OUT transfer is recorded, passed to the
 * responder and completed at once. An IN transfer waits in waitingIn_ until Pump pairs it with a
 * queued answer. Completed transfers collect in reapable_ and go back one per
 * USBDEVFS_REAPURBNDELAY, which also works after Unplug.
 */
#include "EmulatedUnit.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <stdexcept>
#include <sys/ioctl.h>

namespace koldan::testing {

namespace {

// Device descriptor, then one configuration with interface N and two interrupt endpoints:
// 0x02 OUT and 0x81 IN, 64 bytes each.
std::string DescriptorHex(int interfaceNumber)
{
    const unsigned char bytes[] = {0x12, 0x01, 0x00,
                                   0x02, 0x00, 0x00,
                                   0x00, 0x40, 0xdc,
                                   0x11, 0x67, 0x00,
                                   0x00, 0x01, 0x01,
                                   0x02, 0x00, 0x01, // device
                                   0x09, 0x02, 0x20,
                                   0x00, 0x01, 0x01,
                                   0x00, 0x80, 0x32, // configuration
                                   0x09, 0x04, static_cast<unsigned char>(interfaceNumber),
                                   0x00, 0x02, 0xff,
                                   0x00, 0x00,
                                   0x00, // interface
                                   0x07, 0x05, 0x02,
                                   0x03, 0x40, 0x00,
                                   0x01, // endpoint 0x02 OUT
                                   0x07, 0x05, 0x81,
                                   0x03, 0x40, 0x00,
                                   0x01}; // endpoint 0x81 IN
    // Each byte becomes two lower-case hex digits, so 0x12 appends "12". pair holds the two digits
    // plus snprintf's terminator.
    std::string hex;
    char pair[3];
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

// Reads the argument size that the kernel's _IOC layout encodes in a request number, so that
// exactly that many bytes of the host's argument are resolved.
constexpr unsigned long IoctlSize(unsigned long request)
{
    return (request >> _IOC_SIZESHIFT) & _IOC_SIZEMASK;
}

} // namespace

EmulatedUnit::EmulatedUnit(UMockdevTestbed* testbed, int devnum, int interfaceNumber)
    : testbed_(testbed), handler_(umockdev_ioctl_base_new())
{
    // For example, devnum 5 gives "/dev/bus/usb/001/005".
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", devnum);
    devNode_ = node;
    sysPath_ = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(devnum);
    // The record uses umockdev's P/N/E/A/H lines. substr(5) drops "/dev/", and node + 17 points
    // just past "/dev/bus/usb/001/" at the zero-padded number, such as "005". MINOR is one below
    // the address, so devnum 5 gives 4.
    description_ = "P: /devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(devnum) +
                   "\nN: " + devNode_.substr(5) +
                   "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=" + devNode_ +
                   "\nE: BUSNUM=001\nE: DEVNUM=" + std::string(node + 17) +
                   "\nE: MAJOR=189\nE: MINOR=" + std::to_string(devnum - 1) +
                   "\nE: PRODUCT=11dc/67/100"
                   "\nA: idVendor=11dc\nA: idProduct=0067\nA: busnum=1\nA: devnum=" +
                   std::to_string(devnum) +
                   "\nA: bConfigurationValue=1\nA: bNumConfigurations=1\nA: bNumInterfaces= 1"
                   "\nA: speed=12\nH: descriptors=" +
                   DescriptorHex(interfaceNumber) + "\n";
    // this is the signal's user data, and OnIoctl casts it back. It is disconnected in the
    // destructor before the handler is released.
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&EmulatedUnit::OnIoctl), this);
    // The handler goes in first: once the device is added, libusb's event thread may open its
    // node at any moment, and a node without a handler makes the preload abort.
    GError* error = nullptr;
    // A constructor that throws runs no destructor, so the handler's reference is dropped here by
    // hand.
    if (!umockdev_testbed_attach_ioctl(testbed_, devNode_.c_str(), handler_, &error)) {
        std::string message = error ? error->message : "attach failed";
        g_clear_error(&error);
        g_object_unref(handler_);
        throw std::runtime_error(message);
    }
    // plugged_ starts false, so this first Plug always adds the device.
    Plug();
}

EmulatedUnit::~EmulatedUnit()
{
    // Unplugging first fails the pending IN transfers and removes the device. Only then is the
    // handler detached and disconnected, so no later ioctl can reach a dying object.
    Unplug();
    umockdev_testbed_detach_ioctl(testbed_, devNode_.c_str(), nullptr);
    g_signal_handlers_disconnect_by_data(handler_, this);
    g_object_unref(handler_);
}

void EmulatedUnit::SetResponder(Responder responder)
{
    // HandleIoctl calls the responder under this same mutex on umockdev's thread, so swapping it
    // here cannot race a call in progress.
    std::lock_guard guard(mutex_);
    responder_ = std::move(responder);
}

void EmulatedUnit::Plug()
{
    {
        // The flag is set under the lock, but the testbed is called after the lock is released. A
        // second Plug while plugged does nothing.
        std::lock_guard guard(mutex_);
        if (plugged_)
            return;
        plugged_ = true;
    }
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, description_.c_str(), &error)) {
        std::string message = error ? error->message : "add failed";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
}

void EmulatedUnit::Unplug()
{
    {
        // The failed transfers go to reapable_, and USBDEVFS_REAPURBNDELAY is let through while
        // unplugged, so the host can still collect them.
        std::lock_guard guard(mutex_);
        if (!plugged_)
            return;
        plugged_ = false;
        // A device that goes away completes every pending request with ESHUTDOWN.
        while (!waitingIn_.empty()) {
            Urb urb = waitingIn_.front();
            waitingIn_.pop_front();
            Complete(urb, -ESHUTDOWN, nullptr);
        }
    }
    // The "remove" uevent is sent before the device leaves the testbed, so that listeners see the
    // removal of a device that still exists.
    umockdev_testbed_uevent(testbed_, sysPath_.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, sysPath_.c_str());
}

std::vector<Bytes> EmulatedUnit::Written() const
{
    // Returns a copy, so the caller never holds the lock while reading.
    std::lock_guard guard(mutex_);
    return written_;
}

void EmulatedUnit::ClearWritten()
{
    std::lock_guard guard(mutex_);
    written_.clear();
    // Also releases the vector's capacity, not just its contents.
    written_.shrink_to_fit();
}

std::vector<unsigned char> EmulatedUnit::ClearedHalts() const
{
    std::lock_guard guard(mutex_);
    return clearedHalts_;
}

int EmulatedUnit::InterfaceSelections() const
{
    std::lock_guard guard(mutex_);
    return interfaceSelections_;
}

gboolean EmulatedUnit::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    // A static trampoline, because the GObject signal can only pass the object as a gpointer.
    return static_cast<EmulatedUnit*>(self)->HandleIoctl(client);
}

// Every caller holds mutex_. An answer is copied only up to the host's buffer, so a 28-byte answer
// into a 64-byte buffer reports 28. A successful OUT reports the whole buffer, and a failure
// reports 0.
void EmulatedUnit::Complete(Urb urb, int status, const Bytes* data)
{
    auto* raw = reinterpret_cast<usbdevfs_urb*>(urb.urb->data);
    int actual = 0;
    if (data) {
        actual = std::min<int>(static_cast<int>(data->size()), raw->buffer_length);
        umockdev_ioctl_data_update(urb.buffer, 0, const_cast<guint8*>(data->data()), actual);
    } else if (status == 0) {
        actual = raw->buffer_length; // an OUT transfer: all of it went
    }
    // The host's usbdevfs_urb is rewritten through umockdev from a copy, so that the status and
    // length land in the host process's memory.
    usbdevfs_urb updated = *raw;
    updated.status = status;
    updated.actual_length = actual;
    umockdev_ioctl_data_update(urb.urb, 0, reinterpret_cast<guint8*>(&updated),
                               static_cast<gint>(sizeof updated));
    reapable_.push_back(urb);
}

void EmulatedUnit::Pump()
{
    // The oldest waiting read meets the oldest answer. An answer queued before any read waits for
    // one, and a read with no answer stays pending until an answer, a discard or Unplug.
    while (!waitingIn_.empty() && !answers_.empty()) {
        Urb urb = waitingIn_.front();
        waitingIn_.pop_front();
        Bytes answer = std::move(answers_.front());
        answers_.pop_front();
        Complete(urb, 0, &answer);
    }
}

gboolean EmulatedUnit::HandleIoctl(UMockdevIoctlClient* client)
{
    // The lock covers the whole request, including the responder call, so requests from the host
    // are handled one at a time.
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::lock_guard guard(mutex_);

    // Once unplugged, every request fails with ENODEV except reaping, which must still hand back
    // the transfers that Unplug completed.
    if (!plugged_ && request != USBDEVFS_REAPURBNDELAY) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }

    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        GError* error = nullptr;
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, IoctlSize(request), &error);
        if (!data) {
            g_clear_error(&error);
            return FALSE;
        }
        // Reap-after-disconnect is advertised, which matches letting USBDEVFS_REAPURBNDELAY
        // through while unplugged.
        guint32 capabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                               USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        umockdev_ioctl_data_update(data, 0, reinterpret_cast<guint8*>(&capabilities),
                                   sizeof capabilities);
        umockdev_ioctl_data_unref(data);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:
        umockdev_ioctl_client_complete(client, -1, ENODATA); // no kernel driver holds it
        return TRUE;
    case USBDEVFS_SETINTERFACE:
        // Only counted, so a test can check how often the host selected an interface.
        ++interfaceSelections_;
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    case USBDEVFS_CLEAR_HALT: {
        GError* error = nullptr;
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, IoctlSize(request), &error);
        if (data) {
            // The argument is the endpoint as an unsigned int, and only its low byte is kept. The
            // request succeeds even if the argument could not be read.
            clearedHalts_.push_back(
                static_cast<unsigned char>(*reinterpret_cast<unsigned int*>(data->data)));
            umockdev_ioctl_data_unref(data);
        }
        g_clear_error(&error);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_DISCONNECT_CLAIM:
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_RESETEP:
    case USBDEVFS_RESET:
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    case USBDEVFS_SUBMITURB: {
        GError* error = nullptr;
        // The urb struct is resolved first. Its buffer pointer is then followed with the length
        // the urb declares.
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
        if (!data) {
            g_clear_error(&error);
            return FALSE;
        }
        auto* raw = reinterpret_cast<usbdevfs_urb*>(data->data);
        UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
            data, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(raw->buffer_length), &error);
        if (!buffer) {
            g_clear_error(&error);
            umockdev_ioctl_data_unref(data);
            return FALSE;
        }
        // Both references stay held until the transfer is reaped. clientAddress is the urb's
        // address in the host process, which USBDEVFS_DISCARDURB matches against.
        Urb urb{data, buffer, raw->endpoint, data->client_addr};
        // The endpoint's high bit marks an IN transfer, as with 0x81.
        if (raw->endpoint & 0x80) {
            waitingIn_.push_back(urb);
        } else {
            Bytes written(buffer->data, buffer->data + raw->buffer_length);
            written_.push_back(written);
            // Endpoint 0 writes are recorded but never given to the responder. An answer from the
            // responder waits in answers_ for the next IN read.
            if (raw->endpoint != 0 && responder_)
                if (std::optional<Bytes> answer = responder_(written))
                    answers_.push_back(std::move(*answer));
            Complete(urb, 0, nullptr);
        }
        // Runs after either kind of transfer: a new read may meet a waiting answer, and a new
        // answer may meet a waiting read.
        Pump();
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_DISCARDURB: {
        // The argument is the urb's own address in the host. Only waiting IN transfers can be
        // discarded, and they stay reapable with -ENOENT. Any other address gets EINVAL.
        const unsigned long address = *reinterpret_cast<unsigned long*>(arg->data);
        for (auto it = waitingIn_.begin(); it != waitingIn_.end(); ++it) {
            if (it->clientAddress == address) {
                Urb urb = *it;
                waitingIn_.erase(it);
                Complete(urb, -ENOENT, nullptr);
                umockdev_ioctl_client_complete(client, 0, 0);
                return TRUE;
            }
        }
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return TRUE;
    }
    case USBDEVFS_REAPURBNDELAY: {
        if (reapable_.empty()) {
            // EAGAIN tells the host to poll again. After Unplug, once the queue has drained,
            // ENODEV tells it the device has gone.
            umockdev_ioctl_client_complete(client, -1, plugged_ ? EAGAIN : ENODEV);
            return TRUE;
        }
        GError* error = nullptr;
        UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &error);
        if (!slot) {
            g_clear_error(&error);
            return FALSE;
        }
        Urb urb = reapable_.front();
        reapable_.pop_front();
        // Points the host's pointer at the reaped urb. The slot's reference and the transfer's two
        // references end here.
        umockdev_ioctl_data_set_ptr(slot, 0, urb.urb);
        umockdev_ioctl_client_complete(client, 0, 0);
        umockdev_ioctl_data_unref(slot);
        umockdev_ioctl_data_unref(urb.buffer);
        umockdev_ioctl_data_unref(urb.urb);
        return TRUE;
    }
    default:
        // Any request not handled above fails with ENOTTY.
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return TRUE;
    }
}

} // namespace koldan::testing
