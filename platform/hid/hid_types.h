#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// neither reads nor writes reports. WriteOnly writes and requests reports but does not read
// them: a system that keeps a device's input for itself (Windows, keyboards and mice) may still
// let it be opened that way.
enum class OpenMode { ReadWrite, WriteOnly, QueryOnly };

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

// The three kinds of report a device's descriptor declares.
enum class ReportKind : std::uint8_t { Input, Output, Feature };

// How a report request (GET_REPORT or SET_REPORT, a control transfer) ended.
enum class ReportRequestStatus {
    Done,
    Refused,      // the device stalled it, or the system refused it
    NoAnswer,     // the device did not answer before the request was given up
    Unsupported,  // this system cannot make such a request
};

// The buses a device may hang on, numbered as Linux numbers them (BUS_*); 0: unknown.
inline constexpr std::uint16_t kBusUsb = 0x03;
inline constexpr std::uint16_t kBusBluetooth = 0x05;
inline constexpr std::uint16_t kBusVirtual = 0x06;
inline constexpr std::uint16_t kBusI2c = 0x18;

// What the system tells of one listed device without reading or writing its reports: enough to
// list it and to choose it. Texts are the device's, untrusted, in UTF-8.
struct DeviceDetails {
    DeviceAttributes attributes;
    std::uint16_t bus = 0;     // kBusUsb and the others; 0 where unknown
    int interfaceNumber = -1;  // the USB interface; -1 where unknown
    std::string manufacturer;  // empty where the device names none
    std::string product;
    std::string serialNumber;
    std::vector<std::uint8_t> reportDescriptor;  // empty where the system gives none
    bool reportDescriptorRebuilt = false;        // as HidChannel::reportDescriptorRebuilt
};

}  // namespace hid
