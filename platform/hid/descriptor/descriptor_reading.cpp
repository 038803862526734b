/*
 * Chains the steps of reading a descriptor: the scan feeds the layout, and both feed the checks,
 * so their order is fixed. A descriptor with mistakes still yields a full reading, with the
 * mistakes listed as problems.
 */
#include "platform/hid/descriptor/descriptor_reading.h"

#include <algorithm>

namespace hid::descriptor {

// Warnings alone do not count.
bool DescriptorReading::hasErrors() const {
    return std::any_of(problems.begin(), problems.end(),
                       [](const Problem& p) { return p.severity == Severity::Error; });
}

DescriptorReading readDescriptor(std::span<const std::uint8_t> descriptor,
                                 std::optional<std::size_t> packetBytes) {
    DescriptorReading reading;
    reading.scan = readItems(descriptor);
    reading.layout = layOutReports(reading.scan);
    reading.problems = checkDescriptor(reading.scan, reading.layout, packetBytes);
    return reading;
}

ReportLayout readReportLayout(std::span<const std::uint8_t> descriptor) {
    return layOutReports(readItems(descriptor));
}

}  // namespace hid::descriptor
