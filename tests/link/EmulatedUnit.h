// A Koldan unit emulated beneath the real libusb code path with umockdev: the device appears
// in a testbed's sysfs, and its usbfs requests are answered here, on umockdev's worker
// thread, by a responder the test supplies.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <umockdev.h>
#include <vector>

namespace koldan::testing {

using Bytes = std::vector<unsigned char>;
// Given what the host wrote, what the unit answers on its IN pipe; nothing = silence.
using Responder = std::function<std::optional<Bytes>(const Bytes& written)>;

class EmulatedUnit {
public:
    // devnum picks the device's address on bus 1; interfaceNumber is what its descriptor says.
    EmulatedUnit(UMockdevTestbed* testbed, int devnum, int interfaceNumber = 0);
    ~EmulatedUnit();
    EmulatedUnit(const EmulatedUnit&) = delete;
    EmulatedUnit& operator=(const EmulatedUnit&) = delete;

    void SetResponder(Responder responder);
    void Plug();
    void Unplug();

    std::vector<Bytes> Written() const;
    // Forgets what was written so far (a long run would otherwise keep every frame).
    void ClearWritten();
    std::vector<unsigned char> ClearedHalts() const;
    int InterfaceSelections() const;

private:
    struct Urb {
        UMockdevIoctlData* urb;
        UMockdevIoctlData* buffer;
        unsigned char endpoint;
        unsigned long clientAddress;
    };

    static gboolean OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer self);
    gboolean HandleIoctl(UMockdevIoctlClient* client);
    void Complete(Urb urb, int status, const Bytes* data);
    void Pump();

    UMockdevTestbed* testbed_;
    UMockdevIoctlBase* handler_;
    std::string sysPath_;
    std::string devNode_;
    std::string description_;

    mutable std::mutex mutex_;
    Responder responder_;
    bool plugged_ = false;
    std::deque<Urb> waitingIn_;
    std::deque<Urb> reapable_;
    std::deque<Bytes> answers_;
    std::vector<Bytes> written_;
    std::vector<unsigned char> clearedHalts_;
    int interfaceSelections_ = 0;
};

} // namespace koldan::testing
