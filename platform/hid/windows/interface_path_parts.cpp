/*
 * Reads the bus, the vendor and product IDs and the interface number from the text of a HID
 * interface path, without opening the device. The path is lowered first because the searches and
 * hexDigit() know only lower case. The instance part is then cut out and searched, and whatever is
 * not found keeps its default.
 */
#include "platform/hid/windows/interface_path_parts.h"

#include <string>

#include "platform/hid/hid_types.h"

namespace hid::windows {
namespace {

// Changes only A to Z, whatever the locale, so the bytes of other UTF-8 characters pass through.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The four hex digits after `key` in `instance`; 0 where they are not there.
std::uint16_t hexIdAfter(std::string_view instance, std::string_view key) {
    const std::size_t at = instance.find(key);
    // The length test keeps the loop inside the text when the path is cut short.
    if (at == std::string_view::npos || at + key.size() + 4 > instance.size()) {
        return 0;
    }
    int value = 0;
    for (std::size_t i = at + key.size(); i < at + key.size() + 4; ++i) {
        const int digit = hexDigit(instance[i]);
        if (digit < 0) {
            return 0;
        }
        // "1a2b" builds up as 1, 26, 418, 6699, which is 0x1A2B.
        value = value * 16 + digit;
    }
    return static_cast<std::uint16_t>(value);
}

// The device instance part: between "hid#" and the next '#', where the IDs are.
std::string_view instancePart(std::string_view lower) {
    const std::size_t start = lower.find("hid#");
    if (start == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = lower.substr(start + 4);
    // Without a second '#', find() gives npos and the whole rest is taken.
    return rest.substr(0, rest.find('#'));
}

}  // namespace

InterfacePathParts interfacePathParts(std::string_view path) {
    // A named local because `instance` is a view into it.
    const std::string lower = lowerAscii(path);
    const std::string_view instance = instancePart(lower);
    InterfacePathParts parts;
    // The Bluetooth HID service's class ID, in classic and low-energy form.
    if (instance.find("00001124-0000-1000-8000-00805f9b34fb") != std::string_view::npos ||
        instance.find("00001812-0000-1000-8000-00805f9b34fb") != std::string_view::npos) {
        parts.bus = kBusBluetooth;
    } else if (instance.starts_with("acpi") || instance.find("i2c") != std::string_view::npos) {
        parts.bus = kBusI2c;
    } else if (instance.starts_with("vid_")) {
        parts.bus = kBusUsb;
        // Read only in this USB form; on the other buses the IDs keep their defaults.
        parts.attributes.VendorID = hexIdAfter(instance, "vid_");
        parts.attributes.ProductID = hexIdAfter(instance, "&pid_");
    }
    const std::size_t mi = instance.find("&mi_");
    // "&mi_" takes four characters and the number two more. The digits are hexadecimal, so
    // "&mi_10" is interface 16.
    if (mi != std::string_view::npos && mi + 6 <= instance.size()) {
        const int high = hexDigit(instance[mi + 4]);
        const int low = hexDigit(instance[mi + 5]);
        if (high >= 0 && low >= 0) {
            parts.interfaceNumber = high * 16 + low;
        }
    }
    return parts;
}

}  // namespace hid::windows
