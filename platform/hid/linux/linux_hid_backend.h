#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/hid/hid_backend.h"
#include "platform/hid/linux/hidraw_device_info.h"
#include "platform/hid/linux/permission_hint.h"
#include "platform/hid/linux/udev_handles.h"
#include "platform/hid/linux/usb_string_reader.h"

namespace hid::hidraw {

// The Linux HID services: hidraw nodes listed and described from sysfs and followed through
// libudev's monitor, reports through the nodes, strings through libusb on the USB device above
// each node.
//
// Opening for reading and writing opens the hidraw node, which takes the udev rule's access
// (or root). Opening for queries alone opens nothing: attributes come from sysfs (HID_ID and
// the USB device's bcdDevice), the report lengths from the report descriptor in sysfs, which
// any user may read, and strings from the USB device, opened per request. So, as on systems
// where a query handle needs no access rights, every present device can be identified, while
// a board without the rule is listed but cannot be read or written.
class LinuxHidBackend final : public HidBackend {
public:
    // `hintOut` receives the one-line permission hint for the devices that `hint` concerns
    // (stderr in the programs).
    LinuxHidBackend(std::FILE* hintOut, AccessHint hint);

    // True when libudev could start; a system without hidraw devices simply lists none.
    bool servicesPresent() const override;
    std::vector<ListedDevice> listDevices() override;
    using HidBackend::open;
    // AccessDenied when the node exists but the user may not open it for reading and writing.
    // An open waits while the kernel holds any write on a hidraw node (up to 5 s).
    std::unique_ptr<HidChannel> open(const ListedDevice& device, OpenMode mode,
                                     OpenRefusal& refusal) override;
    // From sysfs alone: opens nothing and waits for no device. The strings are the
    // ones the kernel read at the plug.
    std::optional<DeviceDetails> describeDevice(const ListedDevice& device) override;
    std::unique_ptr<Subscription> watchDeviceChanges(MainThread& mainThread,
                                                     std::function<void()> broadcast) override;

private:
    // The device's description from sysfs; nothing when it is gone or no hidraw node.
    std::optional<HidrawDeviceInfo> describe(const ListedDevice& device);

    // libudev's context is not thread-safe: its users (the change watch's set-up) take turns.
    // Listings, descriptions and opens read sysfs and the node without it.
    std::mutex udevMutex_;
    UdevPtr udev_;
    std::shared_ptr<UsbContext> usb_;
    PermissionHint permissionHint_;
};

}  // namespace hid::hidraw
