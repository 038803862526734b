#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/descriptor/descriptor_items.h"

// What the HID class definition calls each item and each bit of a Main item, for showing a
// descriptor to a person. Any thread; no allocation beyond the text.
namespace hid::descriptor {

// What one item says: "Usage Page (Generic Desktop Controls)", "Input (Data, Variable,
// Absolute)", "Reserved Global item 0xC". `usagePage` is the page in force, for naming usages.
std::string itemMeaning(const Item& item, std::uint16_t usagePage);

// A Main item's flags (main_flag bits) as words: each of the first three bits either way
// ("Data, Variable, Absolute"), then the others that are set ("Null State"); their clear
// meaning is the default and goes unnamed.
std::string mainFlagsText(std::uint32_t flags);

// The set flags as short lowercase keys for machine-readable output, in bit order:
// "constant", "variable", "relative", "wrap", "nonlinear", "no_preferred", "null_state",
// "volatile", "buffered_bytes".
std::vector<std::string_view> mainFlagKeys(std::uint32_t flags);

}  // namespace hid::descriptor
