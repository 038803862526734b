#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/hid/descriptor/descriptor_checks.h"
#include "platform/hid/descriptor/descriptor_reading.h"
#include "platform/hid/hid_types.h"

namespace hid::descriptor {

// What the host needs to know of a device's reports to size its buffers and to frame them.
struct ReportFraming {
    // Per direction, the longest report in bytes with the report-ID byte counted (also where
    // the device does not number its reports), as the HID capabilities state it; 0 where the
    // device has no report of that direction.
    DeviceCaps caps;
    // True when the descriptor gives report IDs, so that every report starts with its ID.
    bool numberedReports = false;
};

// Works out the report lengths from a HID report descriptor (short and long items), by the rule
// the Linux kernel applies when it accepts one. Any thread. Returns nullopt for a descriptor
// the kernel would refuse: an item cut off by the
// end, a reserved Global tag, report ID 0 or above 255, a report size above 256 bits or count
// above 12288, unbalanced collections, a Pop with nothing pushed or a Push beyond four levels,
// or a report longer than kMaxReportDataBytes.
std::optional<ReportFraming> kernelReportFraming(std::span<const std::uint8_t> descriptor);

// Whether `problem` is one for which the kernel's HID parser refuses the whole descriptor, so
// that no hidraw node exists for it. Any thread.
bool kernelRefuses(const Problem& problem);

// Whether the kernel takes the descriptor read as `reading`: the same rule, for a caller that
// needs more of the reading than the framing. Any thread.
bool kernelAccepts(const DescriptorReading& reading);

}  // namespace hid::descriptor
