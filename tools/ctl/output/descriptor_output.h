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

// What one item says: "Usage Page (Generic Desktop Controls)", "Input (Data, Variable,
// Absolute)". `usagePage` is the page in force, for naming usages.
std::string itemMeaning(const hid::descriptor::Item& item, std::uint16_t usagePage);

// The names of a field's usages: "Direction-X, Direction-Y", "Button 1 .. Button 8"; empty
// where it has none.
std::string fieldUsageText(const hid::descriptor::Field& field);

}  // namespace ctl
