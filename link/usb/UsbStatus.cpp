/*
 * Turns a status word into its diagnostic text by a linear search of a fixed table of known
 * statuses. Any word not in the table gets the fallback text.
 */
#include "link/usb/UsbStatus.h"

namespace koldan::usb {

namespace {

struct StatusName {
    Status status;
    const char* text;
};

constexpr StatusName kStatusNames[] = {
    {kSuccess, "Success"},
    {kInvalidHandle, "Invalid handle"},
    {kInvalidParameter, "Invalid parameter"},
    {kInsufficientResources, "Insufficient resources"},
    {kCannotOpen, "Failed opening a handle"},
    {kDeviceNotFound, "Device not found"},
    {kOperationFailed, "Operation failed"},
    {kTimeoutExpired, "TimeOut expired"},
    {kAccessDenied, "Access to the device was denied"},
    {kIncorrectVersion, "Incorrect library version installed"},
    {kNotSupported, "Function not supported"},
    {kStall, "Stall PID"},
    {kDataOverrun, "Data overrun"},
    {kRequestFailed, "Request failed"},
    {kDeviceGone, "Device not responding"},
};

} // namespace

const char* StatusText(Status status)
{
    // The first matching entry wins. No status appears twice in the table, so the order of entries
    // does not matter.
    for (const auto& entry : kStatusNames)
        if (entry.status == status)
            return entry.text;
    return "Unrecognized error code";
}

} // namespace koldan::usb
