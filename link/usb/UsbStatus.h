// Status words of the USB device library: 0 is success.
#pragma once

#include <cstdint>

namespace koldan::usb {

using Status = std::uint32_t;

constexpr Status kSuccess = 0;
constexpr Status kInvalidHandle = 0x20000001; // no registration to undo
constexpr Status kInvalidParameter = 0x20000003;
constexpr Status kInsufficientResources = 0x20000005; // out of memory or no thread
constexpr Status kCannotOpen = 0x20000007;            // library cannot be reached, lock failed
constexpr Status kDeviceNotFound = 0x2000000f;
constexpr Status kOperationFailed = 0x20000013;
constexpr Status kTimeoutExpired = 0x20000015; // a wait or a transfer took too long
constexpr Status kAccessDenied = 0x20000019;   // the device node refused us
constexpr Status kIncorrectVersion = 0x2000001c;
constexpr Status kNotSupported = 0x2000001e;
// Statuses reported by the bus for a transfer.
constexpr Status kStall = 0xC0000004;
constexpr Status kDataOverrun = 0xC0000008;
constexpr Status kRequestFailed = 0x80000500;
constexpr Status kDeviceGone = 0xC0000011;

// Diagnostic text of a status; "Unrecognized error code" for one we do not know.
const char* StatusText(Status status);

} // namespace koldan::usb
