#pragma once

#include <memory>

#include "platform/hid/hid_backend.h"
#include "platform/hid/windows/hid_api.h"
#include "platform/hid/windows/path_identities.h"

namespace hid::windows {

// The Windows HID services: the HID device-interface class through SetupAPI, devices opened
// with CreateFile for overlapped reports, attributes, caps and strings through HID.dll. No
// open is refused for lack of rights that a hint could mend, so makeSystemBackend gives no
// access hint here.
class WindowsHidBackend final : public HidBackend {
public:
    WindowsHidBackend();

    bool servicesPresent() const override;
    std::vector<ListedDevice> listDevices() override;
    using HidBackend::open;
    std::unique_ptr<HidChannel> open(const ListedDevice& device, OpenMode mode,
                                     OpenRefusal& refusal) override;
    // The path's parts, then what a query-only handle tells: attributes, the rebuilt descriptor
    // and the strings, which HID.dll asks the device for, each within its own bound.
    std::optional<DeviceDetails> describeDevice(const ListedDevice& device) override;
    std::unique_ptr<Subscription> watchDeviceChanges(MainThread& mainThread,
                                                     std::function<void()> broadcast) override;

private:
    std::shared_ptr<const HidApi> api_;
    std::shared_ptr<PathIdentities> identities_;
};

}  // namespace hid::windows
