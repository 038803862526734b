#pragma once

#include <umockdev.h>

#include <string>
#include <vector>

#include "board/dorlit_board.h"

namespace hid::hidraw::testing {

// Where a fake HID device sits: on USB (with a USB device and interface above it) or not.
struct FakeHidDevice {
    std::uint16_t vendor = board::kVendorId;
    std::uint16_t product = board::kProductId;
    std::uint16_t bcdDevice = 0x0100;
    bool onUsb = true;
    int bus = 1;
    int devnum = 4;
    // The kernel's running number in the HID device's name; a new plug gets a new one.
    int hidSequence = 1;
    std::string hidrawName = "hidraw0";
    std::vector<std::uint8_t> reportDescriptor;
    // The strings the kernel keeps: on USB the USB device's attributes, else the HID device's
    // HID_NAME and HID_UNIQ; none where empty.
    std::string manufacturer;
    std::string productName;
    std::string serialNumber;
};

// A fake sysfs and /dev in which libudev finds the devices a test plugs; its uevents reach
// udev monitors. Needs the process to run under umockdev-wrapper.
class UmockdevTestbed {
public:
    UmockdevTestbed() : testbed_(umockdev_testbed_new()) {}
    UmockdevTestbed(const UmockdevTestbed&) = delete;
    UmockdevTestbed& operator=(const UmockdevTestbed&) = delete;
    ~UmockdevTestbed() { g_object_unref(testbed_); }

    struct Plugged {
        std::string topSyspath;     // what unplug removes
        std::string hidrawSyspath;  // the expected instance identity
    };

    // Adds the device's sysfs entries; adding sends "add" uevents for each of them.
    Plugged plug(const FakeHidDevice& device);

    // Sends the hidraw node's "remove" uevent, then removes the device's sysfs entries.
    void unplug(const Plugged& plugged);

    // Sends another uevent for an existing device.
    void uevent(const std::string& syspath, const char* action) {
        umockdev_testbed_uevent(testbed_, syspath.c_str(), action);
    }

private:
    UMockdevTestbed* testbed_;
};

// Makes the process run under umockdev-wrapper: re-executes itself through the wrapper when
// it is not there yet. Call first in main().
void reexecUnderUmockdev(int argc, char** argv);

}  // namespace hid::hidraw::testing
