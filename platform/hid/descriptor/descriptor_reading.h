#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/hid/descriptor/descriptor_checks.h"
#include "platform/hid/descriptor/descriptor_items.h"
#include "platform/hid/descriptor/report_layout.h"

namespace hid::descriptor {

// A report descriptor read whole: its items, the reports they define and what is wrong.
struct DescriptorReading {
    ItemScan scan;
    ReportLayout layout;
    std::vector<Problem> problems;

    bool hasErrors() const;
};

// Reads, lays out and checks `descriptor`. Any thread; time and memory linear in its length.
DescriptorReading readDescriptor(std::span<const std::uint8_t> descriptor,
                                 std::optional<std::size_t> packetBytes = std::nullopt);

// Only the reports that `descriptor` defines, without the checks: what fitting a report to a
// device takes. The checks are most of a reading's code, which a one-shot command would pay
// for at its start.
ReportLayout readReportLayout(std::span<const std::uint8_t> descriptor);

}  // namespace hid::descriptor
