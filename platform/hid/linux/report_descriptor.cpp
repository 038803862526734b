/*
 * Turns the general descriptor reading into the lengths and the numbering flag that the hidraw
 * side needs. The reader reports problems along with a layout; the layout is used only when none
 * of the problems is one the kernel refuses. Lesser problems are tolerated and the lengths are
 * still returned.
 */
#include "platform/hid/linux/report_descriptor.h"

#include <algorithm>

#include "platform/hid/descriptor/descriptor_reading.h"

namespace hid::hidraw {
namespace {

using descriptor::ProblemKind;

// The mistakes for which the kernel's HID parser refuses the whole descriptor; no hidraw node
// then exists for it.
bool kernelRefuses(const descriptor::Problem& problem) {
    switch (problem.kind) {
        case ProblemKind::ItemCutOff:
        case ProblemKind::CollectionNotClosed:
        case ProblemKind::CollectionClosedTooOften:
        case ProblemKind::PopWithoutPush:
        case ProblemKind::PushTooDeep:
        case ProblemKind::ReportSizeTooLarge:
        case ProblemKind::ReportCountTooLarge:
        case ProblemKind::ReportIdZero:
        case ProblemKind::ReportIdTooLarge:
        case ProblemKind::ReportTooLong:
            return true;
        case ProblemKind::ReservedTag:
            return problem.severity == descriptor::Severity::Error;  // Global tags only
        default:
            return false;
    }
}

// Call this only after the refusal check: narrowing to 16 bits relies on ReportTooLong having been
// ruled out.
std::uint16_t longest(const descriptor::ReportLayout& layout, descriptor::ReportKind kind) {
    // Below kMaxReportDataBytes + 1 once the kernel's limits hold.
    return static_cast<std::uint16_t>(layout.longestWithIdByte(kind));
}

}  // namespace

std::optional<ReportLayout> parseReportDescriptor(std::span<const std::uint8_t> bytes) {
    const descriptor::DescriptorReading reading = descriptor::readDescriptor(bytes);
    // One refusing problem is enough to drop the whole descriptor, as no partial layout would
    // match what the kernel does.
    if (std::any_of(reading.problems.begin(), reading.problems.end(), kernelRefuses)) {
        return std::nullopt;
    }
    ReportLayout layout;
    // Lengths count the ID byte even for unnumbered reports, so a longest input report of 8 data
    // bytes gives 9.
    layout.caps.InputReportByteLength = longest(reading.layout, descriptor::ReportKind::Input);
    layout.caps.OutputReportByteLength = longest(reading.layout, descriptor::ReportKind::Output);
    layout.caps.FeatureReportByteLength = longest(reading.layout, descriptor::ReportKind::Feature);
    layout.numberedReports = reading.layout.numbered;
    return layout;
}

}  // namespace hid::hidraw
