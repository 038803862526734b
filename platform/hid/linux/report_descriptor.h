#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/hid/descriptor/descriptor_checks.h"
#include "platform/hid/hid_types.h"

namespace hid::hidraw {

// What the host needs to know of a device's reports to size its buffers and to frame them.
struct ReportLayout {
    // Per direction, the longest report in bytes with the report-ID byte counted (also where
    // the device does not number its reports), as the HID capabilities state it; 0 where the
    // device has no report of that direction.
    DeviceCaps caps;
    // True when the descriptor gives report IDs, so that every report starts with its ID.
    bool numberedReports = false;
};

// The longest report the kernel accepts, in bytes without the ID byte; it refuses descriptors
// with longer ones, so anything beyond is malformed.
inline constexpr std::size_t kMaxReportDataBytes = descriptor::kMaxReportDataBytes;

// Works out the report lengths from a HID report descriptor (short and long items). Any
// thread. Returns nullopt for a descriptor the kernel would refuse too: an item cut off by the
// end, a reserved Global tag, report ID 0 or above 255, a report size above 256 bits or count
// above 12288, unbalanced collections, a Pop with nothing pushed or a Push beyond four levels,
// or a report longer than kMaxReportDataBytes.
std::optional<ReportLayout> parseReportDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace hid::hidraw
