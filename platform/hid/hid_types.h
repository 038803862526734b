#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hid {

// The identity a device reports in its HID attributes (idVendor, idProduct, bcdDevice).
struct DeviceAttributes {
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::uint16_t VersionNumber = 0;
};

// What the system calls a device beside its USB strings. Texts are the system's, untrusted.
struct SystemNames {
    std::string name;          // Linux: the HID core's name, "Tolvane Dorlit Evaluation Board"
    std::string physicalPath;  // Linux: where the device hangs, "usb-0000:00:14.0-2/input0"
    std::uint16_t bus = 0;     // the bus type, 3 for USB
};

// Report byte lengths per direction, report-ID byte included, as the HID capabilities state them.
struct DeviceCaps {
    std::uint16_t InputReportByteLength = 0;
    std::uint16_t OutputReportByteLength = 0;
    std::uint16_t FeatureReportByteLength = 0;
};

// How a channel to a device is opened. QueryOnly serves attributes, caps and strings, but
// neither reads nor writes reports.
enum class OpenMode { ReadWrite, QueryOnly };

// Why an open gave no channel.
enum class OpenRefusal {
    None,          // it did give one
    AccessDenied,  // the device is there, but the user lacks the rights to open it that way
    Other,         // gone, or any other failure
};

// Which USB string a string request asks for. Indexed takes any descriptor index; index 0 is
// the raw language-ID list.
enum class StringKind { Manufacturer, Product, SerialNumber, Indexed };

struct StringRequest {
    StringKind kind = StringKind::Indexed;
    std::uint8_t index = 0;
};

// Every string request is made into a buffer of this many UTF-16 code units (508 bytes).
inline constexpr std::size_t kStringBufferChars = 254;

}  // namespace hid
