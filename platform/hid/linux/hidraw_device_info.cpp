/*
 * Builds the description of one hidraw node by climbing its sysfs parents: the node itself, then
 * the HID device, the USB interface and the USB device. Each level found fills in more fields, and
 * a missing level leaves its fields at their defaults instead of failing the call. Only a missing
 * device, another subsystem or an absent device node gives no result. The ID and number texts go
 * through one strict hex parser, so malformed text counts as absent.
 */
#include "platform/hid/linux/hidraw_device_info.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/hid/descriptor/descriptor_limits.h"
#include "platform/hid/linux/sysfs_device.h"

namespace hid::hidraw {
namespace {

// The whole text must be hex digits: "000004CC" gives 1228, while "12g" stops before its end and
// gives nullopt. A "0x" prefix, leading space or a value beyond 32 bits is refused too.
std::optional<std::uint32_t> parseHex(std::string_view text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// The usbfs node of a USB device: udev names it, or it follows from bus and device numbers.
std::string usbNodeOf(const SysfsDevice& usbDevice) {
    if (std::string node = usbDevice.devnode(); !node.empty()) {
        return node;
    }
    const auto bus = usbDevice.attribute("busnum");
    const auto dev = usbDevice.attribute("devnum");
    if (!bus || !dev) {
        return {};
    }
    // Bus 1 and device 12 give "/dev/bus/usb/001/012"; usbfs pads both numbers to three digits.
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", std::atoi(bus->c_str()),
                  std::atoi(dev->c_str()));
    return node;
}

}  // namespace

std::optional<HidId> parseHidId(std::string_view hidId) {
    const std::size_t first = hidId.find(':');
    // With no first colon, second becomes npos as well, so the one check below covers both.
    const std::size_t second = first == std::string_view::npos ? first : hidId.find(':', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto bus = parseHex(hidId.substr(0, first));
    // In "0003:000004CC:00001235" the colons are at 4 and 13, so this takes 8 characters from
    // position 5. A third colon would land in the product part and make parseHex fail.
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

std::optional<HidrawDeviceInfo> describeHidraw(const std::string& syspath) {
    const std::optional<SysfsDevice> hidraw = SysfsDevice::at(syspath);
    if (!hidraw || hidraw->subsystem() != "hidraw") {
        return std::nullopt;
    }
    HidrawDeviceInfo info;
    info.node = hidraw->devnode();
    if (info.node.empty()) {
        return std::nullopt;
    }
    info.syspath = syspath;

    // Each walk up starts from the nearest device found: hidraw, HID device, USB interface,
    // USB device lie in that order.
    const std::optional<SysfsDevice> hidDevice = hidraw->parentIn("hid");
    // A reference into one of the two optionals above, which both live until the function returns.
    const SysfsDevice& belowUsb = hidDevice ? *hidDevice : *hidraw;
    if (hidDevice) {
        if (const auto hidId = hidDevice->property("HID_ID")) {
            if (const auto id = parseHidId(*hidId)) {
                info.attributes = id->attributes;
                info.bus = id->bus;
            }
        }
        // These two values last only where no USB device is found above; the USB block below
        // overwrites both, even with empty text.
        info.product = hidDevice->property("HID_NAME").value_or("");
        info.serialNumber = hidDevice->property("HID_UNIQ").value_or("");
        info.reportDescriptor =
            hidDevice->binaryAttribute("report_descriptor", descriptor::kMaxKernelDescriptorBytes);
    }
    const std::optional<SysfsDevice> usbInterface = belowUsb.parentIn("usb", "usb_interface");
    if (usbInterface) {
        // A missing attribute becomes empty text, which parseHex refuses, so interfaceNumber keeps
        // its -1.
        if (const auto number =
                parseHex(usbInterface->attribute("bInterfaceNumber").value_or(""))) {
            info.interfaceNumber = static_cast<int>(*number & 0xFF);
        }
    }
    if (const std::optional<SysfsDevice> usbDevice =
            (usbInterface ? *usbInterface : belowUsb).parentIn("usb", "usb_device")) {
        info.usbNode = usbNodeOf(*usbDevice);
        info.manufacturer = usbDevice->attribute("manufacturer").value_or("");
        info.product = usbDevice->attribute("product").value_or("");
        info.serialNumber = usbDevice->attribute("serial").value_or("");
        // The version is stored inside the attributes, so without a usable HID_ID there is nowhere
        // to put it. A bcdDevice of "0110" is read as hex and gives 0x0110; unreadable text gives
        // 0.
        if (info.attributes) {
            if (const auto bcd = usbDevice->attribute("bcdDevice")) {
                info.attributes->VersionNumber =
                    static_cast<std::uint16_t>(parseHex(*bcd).value_or(0) & 0xFFFF);
            }
        }
    }
    return info;
}

}  // namespace hid::hidraw
