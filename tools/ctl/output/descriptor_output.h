#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "platform/hid/descriptor/descriptor_reading.h"

namespace ctl {

// Where a descriptor came from, as the output says it.
struct DescriptorOrigin {
    // Rebuilt from the parsed data Windows keeps: same reports and bits, items in another order.
    bool rebuilt = false;
};

// Collections nested deeper than this are indented as this deep: past it, indentation no longer
// helps a reader, and a descriptor of nested collections alone would make the text grow with
// the square of its length.
inline constexpr std::size_t kDeepestIndentedCollection = 16;

// Writes the descriptor to `out` as text, line by line as it goes (no copy of the whole text is
// kept): its items one per line (offset, raw bytes, meaning, indented by collection), then each
// report's layout, then the problems found. A failed write shows in `out`'s state.
void writeDescriptorText(std::ostream& out, std::span<const std::uint8_t> bytes,
                         const hid::descriptor::DescriptorReading& reading,
                         DescriptorOrigin origin);

// {"rebuilt": ..., "reports": [...], "problems": [...]} on one line.
std::string formatDescriptorJson(const hid::descriptor::DescriptorReading& reading,
                                 DescriptorOrigin origin);

}  // namespace ctl
