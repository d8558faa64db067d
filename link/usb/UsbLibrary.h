// A small USB device library over libusb-1.0: hotplug matching with attach and detach
// callbacks run on an event thread of its own, a locked list of the devices taken, and
// device requests (information, interface selection, pipe reset, transfers) that look the
// device up in that list before anything is sent.
#pragma once

#include "link/usb/UsbStatus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace koldan::usb {

struct MatchTable {
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    std::uint8_t DeviceClass = 0; // 0: any
    std::uint8_t DeviceSubClass = 0;
    std::uint8_t InterfaceClass = 0;
    std::uint8_t InterfaceSubClass = 0;
    std::uint8_t InterfaceProtocol = 0;
};

enum class PipeType : std::uint8_t { Control, Isochronous, Bulk, Interrupt };

struct PipeInfo {
    std::uint8_t address = 0;
    PipeType type = PipeType::Bulk;
    std::uint16_t maxPacketSize = 0;
};

struct DeviceInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // Interface number of the active alternate setting of the first active interface.
    int interfaceNumber = -1;
    int alternateSetting = 0;
    std::vector<PipeInfo> pipes;
};

struct DeviceContext;
struct DriverContext;
using DeviceHandle = DeviceContext*;
using DriverHandle = DriverContext*;

using AttachCallback = bool (*)(DeviceHandle device, const DeviceInfo* info, void* userData);
using DetachCallback = void (*)(DeviceHandle device, void* userData);

struct EventTable {
    AttachCallback attach = nullptr;
    DetachCallback detach = nullptr;
    void* userData = nullptr;
};

// Option flag of WDU_Init: attach events are acknowledged. libusb needs no acknowledgement;
// the flag is accepted for the callers that pass it.
constexpr std::uint32_t kAcknowledgeAttach = 1;

// How long the device-list lock is waited for.
constexpr int kListLockWaitSeconds = 30;

DriverHandle InvalidDriverHandle();
// The libusb the program runs with, "1.0.26.11724" (for the About box).
std::string LibraryVersion();

Status WDU_Init(DriverHandle* driver, const MatchTable* tables, std::uint32_t tableCount,
                const EventTable& events, std::uint32_t options);
void WDU_Uninit(DriverHandle driver);

Status WDU_GetDeviceInfo(DeviceHandle device, DeviceInfo** info);
void WDU_PutDeviceInfo(DeviceInfo* info);
Status WDU_SetInterface(DeviceHandle device, std::uint32_t interfaceNumber,
                        std::uint32_t alternateSetting);
Status WDU_ResetPipe(DeviceHandle device, std::uint32_t pipe);
// Pipe 0 is the control pipe and uses the eight setup bytes; other pipes transfer by the
// type their endpoint descriptor gives (interrupt or bulk).
Status WDU_Transfer(DeviceHandle device, std::uint32_t pipe, std::uint32_t read,
                    std::uint32_t options, std::uint8_t* buffer, std::uint32_t size,
                    std::uint32_t* transferred, const std::uint8_t* setup, std::uint32_t timeoutMs);

// Why the last matching device could not be taken up before its attach callback ran:
// kAccessDenied when the device node refused this user, 0 when nothing failed.
Status WDU_LastOpenFailure(DriverHandle driver);

} // namespace koldan::usb
