/*
 * Lists, describes and opens hidraw devices, and sets up the watch for their changes. A listing
 * yields pairs of syspath and node path; describing or opening takes such a pair, reads sysfs
 * afresh and goes on only if the syspath still leads to the same node. Opening then combines the
 * node, the IDs, a string source and the report descriptor into a channel. A failed udev_new turns
 * listing, describing, opening and watching off, and servicesPresent reports it.
 */
#include "platform/hid/linux/linux_hid_backend.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <utility>

#include "platform/hid/linux/device_change_watch.h"
#include "platform/hid/linux/hidraw_channel.h"
#include "platform/hid/linux/hidraw_device_info.h"
#include "platform/hid/linux/sysfs_device.h"

namespace hid {
namespace hidraw {
namespace {

// The report descriptor through the open node, for systems whose sysfs does not show it.
std::vector<std::uint8_t> readDescriptorFromNode(int fd) {
    // The size comes first because HIDIOCGRDESC copies as many bytes as descriptor.size asks for.
    // The upper bound keeps the request, and the range returned below, within the fixed value
    // array.
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        return {};
    }
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<std::uint32_t>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) {
        return {};
    }
    return {descriptor.value, descriptor.value + size};
}

}  // namespace

LinuxHidBackend::LinuxHidBackend(std::FILE* hintOut, AccessHint hint)
    : udev_(udev_new()),
      usb_(std::make_shared<UsbContext>()),
      permissionHint_(hintOut, std::move(hint)) {}

bool LinuxHidBackend::servicesPresent() const {
    return udev_ != nullptr;
}

std::vector<ListedDevice> LinuxHidBackend::listDevices() {
    std::vector<ListedDevice> devices;
    if (!udev_) {
        return devices;
    }
    // From sysfs, as udev's own listing reads it, without resolving each path piece by piece.
    for (std::string& syspath : SysfsDevice::classMembers("hidraw")) {
        // at() gets a copy of the path, so syspath is still whole when it is moved into the list
        // below.
        const std::optional<SysfsDevice> device = SysfsDevice::at(syspath);
        if (!device) {
            continue;  // gone since
        }
        if (std::string node = device->devnode(); !node.empty()) {
            devices.push_back({std::move(syspath), std::move(node)});
        }
    }
    return devices;
}

std::optional<HidrawDeviceInfo> LinuxHidBackend::describe(const ListedDevice& device) {
    // The instance identity is the syspath: when it is gone, so is this plug of the device.
    return describeHidraw(device.instanceId);
}

std::optional<DeviceDetails> LinuxHidBackend::describeDevice(const ListedDevice& device) {
    if (!udev_) {
        return std::nullopt;
    }
    std::optional<HidrawDeviceInfo> info = describe(device);
    // A node path that differs from the listed one means the listing is out of date, so the caller
    // gets nothing rather than details of a node it did not ask for.
    if (!info || info->node != device.path) {
        return std::nullopt;
    }
    DeviceDetails details;
    // Without a usable HID_ID the caller gets default attributes, not a failure.
    details.attributes = info->attributes.value_or(DeviceAttributes{});
    details.bus = info->bus;
    details.interfaceNumber = info->interfaceNumber;
    details.manufacturer = std::move(info->manufacturer);
    details.product = std::move(info->product);
    details.serialNumber = std::move(info->serialNumber);
    details.reportDescriptor = std::move(info->reportDescriptor);
    return details;
}

std::unique_ptr<HidChannel> LinuxHidBackend::open(const ListedDevice& device, OpenMode mode,
                                                  OpenRefusal& refusal) {
    // Set before the first check so that each early return already carries a reason; only access
    // errors and success change it.
    refusal = OpenRefusal::Other;
    if (!udev_) {
        return nullptr;
    }
    std::optional<HidrawDeviceInfo> info = describe(device);
    if (!info || info->node != device.path) {
        return nullptr;
    }

    // Stays without a descriptor in QueryOnly mode and is passed on to the channel like that.
    UniqueFd node;
    if (mode != OpenMode::QueryOnly) {
        const int access = mode == OpenMode::ReadWrite ? O_RDWR : O_WRONLY;
        node.reset(::open(info->node.c_str(), access | O_CLOEXEC));
        if (!node.valid()) {
            // errno has to be read right after the failed open, since a later system call could
            // overwrite it.
            if (errno == EACCES || errno == EPERM) {
                refusal = OpenRefusal::AccessDenied;
                // The hint decides by the device's attributes, so a device without them is refused
                // with no message.
                if (info->attributes) {
                    permissionHint_.refused(*info->attributes, info->syspath, info->node);
                }
            }
            return nullptr;
        }
        // This fallback needs the open node, so a query-only open goes on with the empty
        // descriptor.
        if (info->reportDescriptor.empty()) {
            info->reportDescriptor = readDescriptorFromNode(node.get());
        }
    }

    // A HID device off USB (Bluetooth, I2C, uhid) has no USB string descriptors to ask for:
    // its channels fail every string request, so its strings read as empty text.
    std::unique_ptr<StringSource> strings;
    if (!info->usbNode.empty()) {
        strings = std::make_unique<UsbStringReader>(usb_, info->usbNode);
    }
    auto channel = HidrawChannel::makeFramedByDescriptor(
        std::move(node), info->attributes, std::move(strings), std::move(info->reportDescriptor));
    // When no channel could be made, refusal is still Other and the caller gets null.
    if (channel) {
        refusal = OpenRefusal::None;
    }
    return channel;
}

std::unique_ptr<Subscription> LinuxHidBackend::watchDeviceChanges(MainThread& mainThread,
                                                                  std::function<void()> broadcast) {
    // This test comes before the lock because udev_ is set in the constructor and not reassigned
    // here; the lock is for using the context during the set-up.
    if (!udev_) {
        return nullptr;
    }
    const std::lock_guard lock(udevMutex_);
    return watchHidrawChanges(udev_.get(), mainThread, std::move(broadcast));
}

}  // namespace hidraw

std::unique_ptr<HidBackend> makeSystemBackend(AccessHint hint) {
    return std::make_unique<hidraw::LinuxHidBackend>(stderr, std::move(hint));
}

}  // namespace hid
