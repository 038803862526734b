#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/hid/descriptor/descriptor_reading.h"

namespace ctl {

// Where a descriptor came from, as the output says it.
struct DescriptorOrigin {
    // Rebuilt from the parsed data Windows keeps: same reports and bits, items in another order.
    bool rebuilt = false;
};

// The descriptor as text: its items one per line (offset, raw bytes, meaning, indented by
// collection), then each report's layout, then the problems found. Whole lines.
std::string formatDescriptorText(std::span<const std::uint8_t> bytes,
                                 const hid::descriptor::DescriptorReading& reading,
                                 DescriptorOrigin origin);

// {"rebuilt": ..., "reports": [...], "problems": [...]} on one line.
std::string formatDescriptorJson(const hid::descriptor::DescriptorReading& reading,
                                 DescriptorOrigin origin);

}  // namespace ctl
