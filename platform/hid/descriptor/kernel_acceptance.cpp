/*
 * Decides from the list of problems whether the Linux kernel would take a descriptor, and gives
 * the report lengths only if so. One rule per problem serves both the yes-or-no answer and the
 * framing, so the two cannot disagree.
 */
#include "platform/hid/descriptor/kernel_acceptance.h"

#include <algorithm>

#include "platform/hid/descriptor/descriptor_reading.h"

namespace hid::descriptor {
namespace {

std::uint16_t longest(const ReportLayout& layout, ReportKind kind) {
    // Below kMaxReportDataBytes + 1 once the kernel's limits hold.
    return static_cast<std::uint16_t>(layout.longestWithIdByte(kind));
}

}  // namespace

bool kernelRefuses(const Problem& problem) {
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
            return problem.severity == Severity::Error;  // Global tags only
        // Not the same as severity: an error outside this list, if the checks report one, still
        // leaves the descriptor acceptable here.
        default:
            return false;
    }
}

bool kernelAccepts(const DescriptorReading& reading) {
    return std::none_of(reading.problems.begin(), reading.problems.end(), kernelRefuses);
}

std::optional<ReportFraming> kernelReportFraming(std::span<const std::uint8_t> bytes) {
    // No packet size is passed, so the answer rests on the descriptor's bytes alone.
    const DescriptorReading reading = readDescriptor(bytes);
    // Has to come before the lengths are taken, since they are narrowed to 16 bits and only an
    // accepted descriptor is sure to fit.
    if (!kernelAccepts(reading)) {
        return std::nullopt;
    }
    ReportFraming layout;
    layout.caps.InputReportByteLength = longest(reading.layout, ReportKind::Input);
    layout.caps.OutputReportByteLength = longest(reading.layout, ReportKind::Output);
    layout.caps.FeatureReportByteLength = longest(reading.layout, ReportKind::Feature);
    layout.numberedReports = reading.layout.numbered;
    return layout;
}

}  // namespace hid::descriptor
