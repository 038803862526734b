#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/descriptor/kernel_acceptance.h"
#include "platform/hid/hid_types.h"

namespace hid::hidraw {

// What sysfs tells about one hidraw node without opening it. Everything here is
// readable by any user, which is what lets a query-only channel work without the udev rule.
struct HidrawDeviceInfo {
    // The hidraw device's sysfs path. It runs through the parent HID device, whose name
    // (BBBB:VVVV:PPPP.NNNN) ends in a number the kernel counts up for every HID device it
    // makes, so a re-plugged device gets a new path even where it gets the same /dev/hidrawN.
    // It is therefore the instance identity.
    std::string syspath;
    std::string node;  // /dev/hidrawN
    // From the parent HID device's HID_ID; the version from the USB device (0 off USB).
    std::optional<DeviceAttributes> attributes;
    // The report descriptor from sysfs; empty where sysfs has none.
    std::vector<std::uint8_t> reportDescriptor;
    // The usbfs node (/dev/bus/usb/BBB/DDD) of the USB device above, empty when not on USB.
    std::string usbNode;
    // The bus from HID_ID (BUS_USB, BUS_BLUETOOTH, ...); 0 where unknown.
    std::uint16_t bus = 0;
    // The USB interface's bInterfaceNumber; -1 off USB.
    int interfaceNumber = -1;
    // The strings the kernel read when the device came, in UTF-8: a USB device's manufacturer,
    // product and serial number; off USB, the HID core's name as product and HID_UNIQ as
    // serial number. Empty where the system keeps none.
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
};

// The parts of a HID_ID value.
struct HidId {
    std::uint16_t bus = 0;
    DeviceAttributes attributes;  // without the version, which HID_ID does not carry
};

// Describes the device of the hidraw subsystem at `syspath`, from sysfs alone; nullopt where
// it is gone, is no hidraw device or has no device node.
std::optional<HidrawDeviceInfo> describeHidraw(const std::string& syspath);

// The bus, vendor and product IDs in a HID_ID value ("0003:000004CC:00001235", in hex);
// nullopt when it is not of that form or a number exceeds 16 bits.
std::optional<HidId> parseHidId(std::string_view hidId);

}  // namespace hid::hidraw
