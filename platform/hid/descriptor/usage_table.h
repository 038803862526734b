#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

// The HID Usage Tables' names, generated at build time from usb.ids (see usage_names.h for
// lookups). Both arrays are sorted: pages by page, usages by page, then usage.
namespace hid::descriptor {

struct PageName {
    std::uint16_t page;
    const char* name;
};

struct UsageName {
    std::uint16_t page;
    std::uint16_t usage;
    const char* name;
};

extern const PageName kUsagePages[];
extern const std::size_t kUsagePageCount;
extern const UsageName kUsageNames[];
extern const std::size_t kUsageNameCount;

}  // namespace hid::descriptor
