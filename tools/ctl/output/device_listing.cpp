/*
 * Formats a list of HID devices as one text line per device or as a single JSON array. Both forms
 * start from the same DeviceEntry and share the bus names and version text, but they treat gaps
 * differently: the text leaves a missing part out or says that it is unknown, while the JSON keeps
 * the same keys in each row and fills in default values. Nothing here opens a device; what is
 * missing was already missing in the entry.
 */
#include "tools/ctl/output/device_listing.h"

#include "platform/hid/text/hex_text.h"
#include "platform/hid/text/printable_text.h"
#include "tools/ctl/output/board_lines.h"
#include "tools/ctl/output/json_text.h"

namespace ctl {
namespace {

// Full access needs no remark, so ReadWrite leaves the switch and gets the empty text at the end.
// The other notes bring their own leading spaces, which lets textLine append the result
// unconditionally.
const char* accessNote(DeviceAccess access) {
    switch (access) {
        case DeviceAccess::ReadWrite:
            break;
        case DeviceAccess::WriteOnly:
            return "  (the system keeps its input reports: send and get only)";
        case DeviceAccess::None:
            return "  (cannot be opened: listed from what the system tells)";
    }
    return "";
}

// Unlike accessNote, this names full access too, since the JSON row has an "access" member for
// each device.
const char* accessName(DeviceAccess access) {
    switch (access) {
        case DeviceAccess::ReadWrite:
            break;
        case DeviceAccess::WriteOnly:
            return "write-only";
        case DeviceAccess::None:
            return "none";
    }
    return "read-write";
}

std::string textLine(const DeviceEntry& entry) {
    std::string line = hid::printableText(entry.path);
    // Without details there are no IDs, bus or strings to show, so the line ends early with the
    // path and the access note. This must stay ahead of the dereference below.
    if (!entry.details) {
        return line + "  (gone, or the system tells nothing of it)" + accessNote(entry.access) +
               "\n";
    }
    const hid::DeviceDetails& details = *entry.details;
    // Hex digits without a prefix, padded to four: vendor 0x12 and product 0xAB print as
    // 0012:00AB.
    line += "  " + hid::hexDigits(details.attributes.VendorID, 4) + ":" +
            hid::hexDigits(details.attributes.ProductID, 4) + " " +
            versionText(details.attributes.VersionNumber) + "  " + busName(details.bus);
    if (entry.collections.empty()) {
        line += "  usage unknown";
    } else {
        // The text names just the first top-level collection; the JSON row lists them all under
        // "collections".
        const auto& first = entry.collections.front();
        line += "  usage " + hid::hexDigits(first.page, 4) + ":" + hid::hexDigits(first.usage, 4);
    }
    // A negative number means that no interface is known, and the text leaves it out; the JSON
    // writes the number as it is.
    if (details.interfaceNumber >= 0) {
        line += "  interface " + std::to_string(details.interfaceNumber);
    }
    // Quoting keeps the three strings apart even when they contain spaces, and an empty one still
    // shows as "" in its place.
    line += "  " + jsonString(details.manufacturer) + " " + jsonString(details.product) + " " +
            jsonString(details.serialNumber);
    return line + accessNote(entry.access) + "\n";
}

Json jsonEntry(const DeviceEntry& entry) {
    // An entry without details gets a default-constructed set, so the row below needs no special
    // case and keeps its keys.
    const hid::DeviceDetails details = entry.details.value_or(hid::DeviceDetails{});
    Json row;
    row["path"] = entry.path;
    row["vendor_id"] = details.attributes.VendorID;
    row["product_id"] = details.attributes.ProductID;
    row["release"] = versionText(details.attributes.VersionNumber);
    row["bus"] = busName(details.bus);
    // 0 stands for an unknown usage page or usage; an empty "collections" array marks the same
    // case.
    row["usage_page"] = entry.collections.empty() ? 0 : entry.collections.front().page;
    row["usage"] = entry.collections.empty() ? 0 : entry.collections.front().usage;
    Json collections = Json::array();
    for (const auto& collection : entry.collections) {
        collections.push_back(Json::array({collection.page, collection.usage}));
    }
    row["collections"] = std::move(collections);
    row["interface"] = details.interfaceNumber;
    row["manufacturer"] = details.manufacturer;
    row["product"] = details.product;
    row["serial_number"] = details.serialNumber;
    row["access"] = accessName(entry.access);
    return row;
}

}  // namespace

const char* busName(std::uint16_t bus) {
    switch (bus) {
        case hid::kBusUsb:
            return "usb";
        case hid::kBusBluetooth:
            return "bluetooth";
        case hid::kBusI2c:
            return "i2c";
        case hid::kBusVirtual:
            return "virtual";
        default:
            break;
    }
    return "other";
}

// With no entries the text is empty, while the JSON is still a valid line, "[]".
std::string formatDeviceListing(const std::vector<DeviceEntry>& entries, bool json) {
    if (json) {
        Json array = Json::array();
        for (const DeviceEntry& entry : entries) {
            array.push_back(jsonEntry(entry));
        }
        return jsonLine(array);
    }
    std::string text;
    for (const DeviceEntry& entry : entries) {
        text += textLine(entry);
    }
    return text;
}

}  // namespace ctl
