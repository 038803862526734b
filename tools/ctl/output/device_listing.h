#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/descriptor/top_level_collections.h"
#include "platform/hid/hid_types.h"

namespace ctl {

// How far the system lets this user open a device: for reports both ways, for writing and
// report requests only (Windows keeps keyboards' and mice' input for itself), or not at all.
enum class DeviceAccess { ReadWrite, WriteOnly, None };

// One HID device as `devices` lists it.
struct DeviceEntry {
    std::string path;
    // What the system tells of it without opening it; nullopt where it told nothing.
    std::optional<hid::DeviceDetails> details;
    // From the report descriptor; empty where there is none.
    std::vector<hid::descriptor::CollectionUsage> collections;
    DeviceAccess access = DeviceAccess::ReadWrite;
};

// "usb", "bluetooth", "i2c", "virtual" or "other".
const char* busName(std::uint16_t bus);

// The entries as lines of text, one per device, or as one JSON array; whole lines, each ending
// in '\n'. Device strings are quoted with every control character escaped.
std::string formatDeviceListing(const std::vector<DeviceEntry>& entries, bool json);

}  // namespace ctl
