#include "platform/hid/linux/hidraw_device_info.h"

#include <fcntl.h>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/hid/descriptor/descriptor_limits.h"
#include "platform/hid/linux/unique_fd.h"

namespace hid::hidraw {
namespace {

std::optional<std::uint32_t> parseHex(std::string_view text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::uint8_t> readReportDescriptor(const char* hidSyspath) {
    const std::string path = std::string(hidSyspath) + "/report_descriptor";
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return {};
    }
    std::vector<std::uint8_t> bytes(descriptor::kMaxKernelDescriptorBytes);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

// The usbfs node of a USB device: udev names it, or it follows from bus and device numbers.
std::string usbNodeOf(udev_device* usbDevice) {
    if (const char* node = udev_device_get_devnode(usbDevice)) {
        return node;
    }
    const char* bus = udev_device_get_sysattr_value(usbDevice, "busnum");
    const char* dev = udev_device_get_sysattr_value(usbDevice, "devnum");
    if (bus == nullptr || dev == nullptr) {
        return {};
    }
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", std::atoi(bus), std::atoi(dev));
    return node;
}

std::string propertyText(udev_device* device, const char* name) {
    const char* value = udev_device_get_property_value(device, name);
    return value != nullptr ? value : "";
}

// A sysfs attribute as the kernel wrote it, without its closing newline (udev drops it).
std::string attributeText(udev_device* device, const char* name) {
    const char* value = udev_device_get_sysattr_value(device, name);
    return value != nullptr ? value : "";
}

}  // namespace

std::optional<HidId> parseHidId(std::string_view hidId) {
    const std::size_t first = hidId.find(':');
    const std::size_t second = first == std::string_view::npos ? first : hidId.find(':', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto bus = parseHex(hidId.substr(0, first));
    const auto vendor = parseHex(hidId.substr(first + 1, second - first - 1));
    const auto product = parseHex(hidId.substr(second + 1));
    if (!bus || !vendor || !product || *bus > 0xFFFF || *vendor > 0xFFFF || *product > 0xFFFF) {
        return std::nullopt;
    }
    HidId id;
    id.bus = static_cast<std::uint16_t>(*bus);
    id.attributes.VendorID = static_cast<std::uint16_t>(*vendor);
    id.attributes.ProductID = static_cast<std::uint16_t>(*product);
    return id;
}

std::optional<HidrawDeviceInfo> describeHidraw(udev_device* hidraw) {
    const char* node = udev_device_get_devnode(hidraw);
    if (node == nullptr) {
        return std::nullopt;
    }
    HidrawDeviceInfo info;
    info.syspath = udev_device_get_syspath(hidraw);
    info.node = node;

    // Parents are owned by their child; they need no unref.
    if (udev_device* hidDevice =
            udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr)) {
        if (const char* hidId = udev_device_get_property_value(hidDevice, "HID_ID")) {
            if (const auto id = parseHidId(hidId)) {
                info.attributes = id->attributes;
                info.bus = id->bus;
            }
        }
        info.product = propertyText(hidDevice, "HID_NAME");
        info.serialNumber = propertyText(hidDevice, "HID_UNIQ");
        info.reportDescriptor = readReportDescriptor(udev_device_get_syspath(hidDevice));
    }
    if (udev_device* usbDevice =
            udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device")) {
        info.usbNode = usbNodeOf(usbDevice);
        info.manufacturer = attributeText(usbDevice, "manufacturer");
        info.product = attributeText(usbDevice, "product");
        info.serialNumber = attributeText(usbDevice, "serial");
        if (info.attributes) {
            if (const char* bcd = udev_device_get_sysattr_value(usbDevice, "bcdDevice")) {
                info.attributes->VersionNumber =
                    static_cast<std::uint16_t>(parseHex(bcd).value_or(0) & 0xFFFF);
            }
        }
    }
    if (udev_device* usbInterface =
            udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_interface")) {
        if (const auto number = parseHex(attributeText(usbInterface, "bInterfaceNumber"))) {
            info.interfaceNumber = static_cast<int>(*number & 0xFF);
        }
    }
    return info;
}

}  // namespace hid::hidraw
