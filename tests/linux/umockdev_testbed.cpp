/*
 * Builds a fake HID device from the top down. On USB a USB device and an interface come first,
 * otherwise the chain starts at the HID device, and each entry below the top is given the syspath
 * of the one above as its parent. The two syspaths that plugging returns are what unplugging needs
 * later. A separate function restarts the test program through the wrapper, which has to happen
 * before a testbed is used.
 */
#include "umockdev_testbed.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace hid::hidraw::testing {
namespace {

// The mask keeps the number to four digits, so it fits the buffer: 0x4CC becomes "04cc".
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
    return text;
}

// The width pads but does not cut: 0x4CC gives "04CC" at width 4 and "000004CC" at width 8.
std::string upperHex(unsigned value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", width, value);
    return text;
}

// Takes ownership of a string from the C API and frees it once copied; null becomes an empty
// string.
std::string take(gchar* owned) {
    std::string text = owned != nullptr ? owned : "";
    g_free(owned);
    return text;
}

}  // namespace

UmockdevTestbed::Plugged UmockdevTestbed::plug(const FakeHidDevice& device) {
    Plugged plugged;
    // Stays empty off USB, and the HID device then gets a null parent.
    std::string hidParent;
    const unsigned bus = device.onUsb ? 0x0003 : 0x0006;  // USB, else a virtual bus
    if (device.onUsb) {
        const std::string name = std::to_string(device.bus) + "-" + std::to_string(device.devnum);
        char node[32];
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", device.bus, device.devnum);
        // After the parent come attribute pairs up to a null, then property pairs up to another.
        // The temporary strings live until the call returns.
        plugged.topSyspath = take(umockdev_testbed_add_device(
            testbed_, "usb", name.c_str(), nullptr, "idVendor", hex4(device.vendor).c_str(),
            "idProduct", hex4(device.product).c_str(), "bcdDevice", hex4(device.bcdDevice).c_str(),
            "busnum", std::to_string(device.bus).c_str(), "devnum",
            std::to_string(device.devnum).c_str(), nullptr, "DEVTYPE", "usb_device", "DEVNAME",
            node, nullptr));
        hidParent = take(umockdev_testbed_add_device(
            testbed_, "usb", (name + ":1.0").c_str(), plugged.topSyspath.c_str(),
            "bInterfaceNumber", "00", nullptr, "DEVTYPE", "usb_interface", nullptr));
        for (const auto& [attribute, value] : {std::pair{"manufacturer", &device.manufacturer},
                                               std::pair{"product", &device.productName},
                                               std::pair{"serial", &device.serialNumber}}) {
            if (!value->empty()) {
                // The newline is added because the kernel's own sysfs text attributes end in one.
                umockdev_testbed_set_attribute(testbed_, plugged.topSyspath.c_str(), attribute,
                                               (*value + "\n").c_str());
            }
        }
    }
    const std::string hidName = upperHex(bus, 4) + ":" + upperHex(device.vendor, 4) + ":" +
                                upperHex(device.product, 4) + "." +
                                upperHex(static_cast<unsigned>(device.hidSequence), 4);
    // The name above pads the IDs to four digits, this property to eight: "0003:1234:5678.0001"
    // goes with "0003:00001234:00005678".
    const std::string hidId =
        upperHex(bus, 4) + ":" + upperHex(device.vendor, 8) + ":" + upperHex(device.product, 8);
    const std::string hid = take(umockdev_testbed_add_device(
        testbed_, "hid", hidName.c_str(), hidParent.empty() ? nullptr : hidParent.c_str(), nullptr,
        "HID_ID", hidId.c_str(), nullptr));
    // Off USB no top entry has been set yet, so the HID device becomes the top and carries the
    // strings as properties.
    if (plugged.topSyspath.empty()) {
        plugged.topSyspath = hid;
        if (!device.productName.empty()) {
            umockdev_testbed_set_property(testbed_, hid.c_str(), "HID_NAME",
                                          device.productName.c_str());
        }
        if (!device.serialNumber.empty()) {
            umockdev_testbed_set_property(testbed_, hid.c_str(), "HID_UNIQ",
                                          device.serialNumber.c_str());
        }
    }
    if (!device.reportDescriptor.empty()) {
        std::vector<guint8> bytes = device.reportDescriptor;  // the C API takes it mutable
        umockdev_testbed_set_attribute_binary(testbed_, hid.c_str(), "report_descriptor",
                                              bytes.data(), static_cast<gint>(bytes.size()));
    }
    const std::string node = "/dev/" + device.hidrawName;
    plugged.hidrawSyspath =
        take(umockdev_testbed_add_device(testbed_, "hidraw", device.hidrawName.c_str(), hid.c_str(),
                                         nullptr, "DEVNAME", node.c_str(), nullptr));
    return plugged;
}

void UmockdevTestbed::unplug(const Plugged& plugged) {
    // The uevent goes first, while the node it names still exists. Removing the top entry also
    // takes away what is left below it.
    umockdev_testbed_uevent(testbed_, plugged.hidrawSyspath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, plugged.hidrawSyspath.c_str());
    umockdev_testbed_remove_device(testbed_, plugged.topSyspath.c_str());
}

void reexecUnderUmockdev(int argc, char** argv) {
    // umockdev_in_mock_environment() only turns true once a testbed exists, so look for the
    // preload the wrapper sets.
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr) {
        return;
    }
    // The wrapper's preload library comes before a sanitizer runtime, which AddressSanitizer
    // refuses by default; the order is harmless here.
    std::string asanOptions = "verify_asan_link_order=0";
    // Options already set are kept, and this one goes last because a later setting wins.
    if (const char* options = std::getenv("ASAN_OPTIONS")) {
        asanOptions = std::string(options) + ":" + asanOptions;
    }
    ::setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    // The wrapper gets its own name, then this program's whole argv, then the null that execvp
    // needs at the end.
    std::vector<char*> args;
    args.push_back(const_cast<char*>("umockdev-wrapper"));
    for (int i = 0; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // Reached only when execvp fails, since a successful call does not return.
    std::perror("umockdev-wrapper");
    std::exit(1);
}

}  // namespace hid::hidraw::testing
