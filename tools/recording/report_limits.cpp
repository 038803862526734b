#include "tools/recording/report_limits.h"

#include "platform/hid/descriptor/kernel_acceptance.h"

namespace recording {
namespace {

// The HID capabilities count the ID byte also where a device numbers no reports.
std::size_t onTheWire(std::uint16_t capsLength, bool numbered) {
    if (capsLength == 0) {
        return 0;
    }
    return numbered ? capsLength : capsLength - 1u;
}

}  // namespace

std::optional<ReportLimits> reportLimits(std::span<const std::uint8_t> descriptor) {
    const auto layout = hid::descriptor::kernelReportFraming(descriptor);
    if (!layout) {
        return std::nullopt;
    }
    const bool numbered = layout->numberedReports;
    return ReportLimits{numbered, onTheWire(layout->caps.InputReportByteLength, numbered),
                        onTheWire(layout->caps.OutputReportByteLength, numbered)};
}

}  // namespace recording
