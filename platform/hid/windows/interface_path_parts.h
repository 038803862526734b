#pragma once

#include <cstdint>
#include <string_view>

#include "platform/hid/hid_types.h"

namespace hid::windows {

// What a HID device interface's path tells of the device without opening it. Windows names a
// USB HID interface "\\?\hid#vid_04cc&pid_1235&mi_01#...", a Bluetooth one through the HID
// service's class ID ("\\?\hid#{00001124-0000-1000-8000-00805f9b34fb}_vid&..."), an I2C one
// through ACPI or its bus driver's enumerator ("\\?\hid#acpi0c50..."), a virtual one through
// its driver's name.
struct InterfacePathParts {
    std::uint16_t bus = 0;     // hid::kBusUsb and the others; 0 where the path does not say
    int interfaceNumber = -1;  // the "&mi_NN" of a composite USB device; -1 where absent
    // The "vid_XXXX&pid_XXXX" of a USB device; all zero where absent.
    DeviceAttributes attributes;
};

// Reads the parts from `path`, without regard to ASCII case as Windows compares paths.
InterfacePathParts interfacePathParts(std::string_view path);

}  // namespace hid::windows
