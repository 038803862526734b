#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/recording/report_series.h"

// A board session kept as text: the header of each device and the reports that passed, in the
// line format of the Linux HID recorder, with our additions as comment lines.
namespace recording {

// Who a device is, as far as a recording tells.
struct DeviceHeader {
    std::vector<std::uint8_t> reportDescriptor;
    std::string name;          // N:
    std::string physicalPath;  // P:
    std::uint16_t bus = 0;     // I:, 3 for USB
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // The USB strings; empty where the device has none or the recording does not say.
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
};

struct RecordedDevice {
    DeviceHeader header;
    // Exactly as the system returned them (the report-ID byte only where the device numbers
    // its reports), in time order.
    ReportSeries inputReports;
    // As the host handed them to the system, report-ID byte first (0x00 where the device numbers
    // none), in file order; empty unless the reader was asked to keep them.
    ReportSeries outputReports;
};

struct Recording {
    // The system time (since the Unix epoch) at the recording's time 0, where the file says.
    std::optional<Microseconds> clockOrigin;
    std::vector<RecordedDevice> devices;  // by device index
};

}  // namespace recording
