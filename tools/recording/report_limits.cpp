#include "tools/recording/report_limits.h"

#include "platform/hid/descriptor/descriptor_reading.h"
#include "platform/hid/descriptor/kernel_acceptance.h"
#include "platform/hid/text/hex_text.h"

namespace recording {
namespace {

using hid::descriptor::ReportKind;

// The longest report of a kind on the wire: the HID capabilities count the ID byte also where
// a device numbers no reports.
std::size_t onTheWire(std::uint64_t withIdByte, bool numbered) {
    if (withIdByte == 0) {
        return 0;
    }
    return numbered ? withIdByte : withIdByte - 1u;
}

}  // namespace

std::optional<ReportLimits> reportLimits(std::span<const std::uint8_t> descriptor) {
    const hid::descriptor::DescriptorReading reading = hid::descriptor::readDescriptor(descriptor);
    if (!hid::descriptor::kernelAccepts(reading)) {
        return std::nullopt;
    }
    const hid::descriptor::ReportLayout& layout = reading.layout;
    ReportLimits limits;
    limits.numberedReports = layout.numbered;
    limits.largestInput = onTheWire(layout.longestWithIdByte(ReportKind::Input), layout.numbered);
    limits.largestOutput = onTheWire(layout.longestWithIdByte(ReportKind::Output), layout.numbered);
    for (const hid::descriptor::Report& report : layout.reports) {
        // Where reports are numbered, fields before the first Report ID belong to no report
        // that could travel: ID 0 is no report's.
        if (report.kind == ReportKind::Feature || (report.id != 0) != layout.numbered) {
            continue;
        }
        // The kernel has taken the descriptor: IDs fit a byte, lengths are far from overflow.
        auto& lengths = report.kind == ReportKind::Input ? limits.inputBytes : limits.outputBytes;
        lengths[static_cast<std::uint8_t>(report.id)] = (report.bits + 7) / 8;
    }
    return limits;
}

std::optional<std::string> reportFault(const ReportLimits& limits, ReportKind kind,
                                       std::span<const std::uint8_t> report) {
    const std::string what = kind == ReportKind::Input ? "input" : "output";
    if (report.empty()) {
        return "an " + what + " report of no bytes";
    }
    const bool idByte = limits.numberedReports || kind == ReportKind::Output;
    const std::uint8_t id = limits.numberedReports ? report.front() : 0;
    if (idByte && !limits.numberedReports && report.front() != 0) {
        return what + " report that starts with " +
               hid::hexDigits(report.front(), 2, hid::HexCase::Lower) +
               ", where the descriptor numbers no reports: its first byte is 00";
    }
    const auto& lengths = kind == ReportKind::Input ? limits.inputBytes : limits.outputBytes;
    const auto defined = lengths.find(id);
    const std::string name =
        what + " report" + (limits.numberedReports ? " " + std::to_string(id) : "");
    if (defined == lengths.end()) {
        return limits.numberedReports ? name + ", an ID the descriptor does not define for " + what
                                      : "an " + what + " report, where the descriptor defines none";
    }
    const std::size_t data = report.size() - (idByte ? 1 : 0);
    if (data == 0) {
        return name + " of its ID byte alone, without data";
    }
    if (data > defined->second) {
        return name + " of " + std::to_string(data) + " data bytes, longer than the " +
               std::to_string(defined->second) + " the descriptor gives it";
    }
    return std::nullopt;
}

}  // namespace recording
