#pragma once

#include <cstdint>
#include <vector>

#include "platform/hid/descriptor/report_layout.h"
#include "platform/hid/hid_types.h"

namespace hid::windows {

// One button or value capability as HID.dll's parser gives it, with where its bits start as
// a probe of the parser found it.
struct ParsedField {
    descriptor::ReportKind kind = descriptor::ReportKind::Input;
    std::uint8_t reportId = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usageMin = 0;  // the usage, where not a range
    std::uint16_t usageMax = 0;
    bool isRange = false;
    std::uint16_t linkCollection = 0;
    std::uint16_t flags = 0;    // the Main item's data (BitField)
    std::uint16_t bitSize = 0;  // 0: unknown (arrays); the bits up to the next field count
    std::uint16_t reportCount = 1;
    std::int32_t logicalMin = 0;
    std::int32_t logicalMax = 0;
    std::int32_t physicalMin = 0;
    std::int32_t physicalMax = 0;
    std::uint32_t units = 0;
    std::uint32_t unitsExponent = 0;
    std::uint32_t bitPosition = 0;  // in the report's data, after the ID byte
};

// One link collection node: the collection's usage and type, and its parent's index.
struct ParsedCollection {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint8_t type = 0;
    std::uint16_t parent = 0;
};

struct ParsedDevice {
    std::vector<ParsedCollection> collections;  // index 0: the top-level collection
    std::vector<ParsedField> fields;
    DeviceCaps caps;  // report lengths with the ID byte, as HidP_GetCaps gives them
};

// A report descriptor with the same reports and bits as the parsed device: fields in bit
// order with padding where the parser holds no field, in nested collections as the link
// collections give them; items are written in their own order. Fields that overlap one before
// them (aliases) are left out. Any thread; linear in the fields times the collections' depth.
std::vector<std::uint8_t> rebuildDescriptor(const ParsedDevice& device);

}  // namespace hid::windows
