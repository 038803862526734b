#pragma once

#include <cstdint>
#include <string>

#include "platform/hid/descriptor/report_layout.h"

namespace hid::descriptor {

// The name of a usage page: the HID Usage Tables' name, "Vendor-defined 0xFF00" for pages
// 0xFF00 to 0xFFFF, otherwise the number ("0x0013"). Any thread; no allocation beyond the text.
std::string usagePageName(std::uint16_t page);

// The name of a usage on `page`: the tables' name ("Pointer"), "Button 7" for buttons the
// tables do not list, otherwise the number ("0x0002"). Any thread.
std::string usageName(std::uint16_t page, std::uint16_t usage);

// The names of a field's usages: "Direction-X, Direction-Y", "Button 1 .. Button 8"; empty
// where it has none.
std::string fieldUsageText(const Field& field);

}  // namespace hid::descriptor
