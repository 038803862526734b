#include "tools/virtual_board/descriptor_file.h"

#include <linux/uhid.h>

#include <algorithm>
#include <variant>

#include "platform/hid/descriptor/descriptor_limits.h"
#include "platform/hid/descriptor/descriptor_reading.h"
#include "platform/hid/descriptor/kernel_acceptance.h"
#include "platform/hid/text/printable_text.h"
#include "tools/recording/descriptor_text.h"

namespace vboard {
namespace {

using hid::descriptor::ReportKind;

// The largest interrupt packet of a high-speed endpoint, which the HID function's report
// length becomes.
constexpr std::size_t kLargestGadgetReport = 1024;

// The longest report of any kind with the ID byte counted, as uhid carries requested reports
// also where reports are not numbered; and the longest input or output report as the
// interrupt endpoints carry it, the ID byte only where reports are numbered.
struct Longest {
    std::size_t anyKindWithIdByte = 0;
    std::size_t interrupt = 0;
};

Longest longestReports(const hid::descriptor::ReportLayout& layout) {
    Longest longest;
    for (const ReportKind kind : {ReportKind::Input, ReportKind::Output, ReportKind::Feature}) {
        // The kernel has taken the descriptor: lengths are far below overflow.
        const auto withIdByte = static_cast<std::size_t>(layout.longestWithIdByte(kind));
        longest.anyKindWithIdByte = std::max(longest.anyKindWithIdByte, withIdByte);
        if (kind != ReportKind::Feature && withIdByte > 0) {
            longest.interrupt = std::max(longest.interrupt, withIdByte - (layout.numbered ? 0 : 1));
        }
    }
    return longest;
}

}  // namespace

BoardIdentity withDescriptorFile(BoardIdentity identity, const std::string& path,
                                 TransportKind transport) {
    const std::string file = hid::printableText(path);
    auto text = recording::readDescriptorFile(path);
    if (const auto* error = std::get_if<recording::DescriptorTextError>(&text)) {
        throw BoardError("--descriptor " + file + ": " + error->message);
    }
    auto parsed = recording::parseDescriptorText(std::get<std::string>(text));
    if (const auto* error = std::get_if<recording::DescriptorTextError>(&parsed)) {
        throw DescriptorRefused(file + ": " + error->message);
    }
    std::vector<std::uint8_t> descriptor = std::get<std::vector<std::uint8_t>>(std::move(parsed));
    if (descriptor.size() > hid::descriptor::kMaxKernelDescriptorBytes) {
        throw DescriptorRefused(file + ": " + std::to_string(descriptor.size()) +
                                " bytes, more than the kernel takes (" +
                                std::to_string(hid::descriptor::kMaxKernelDescriptorBytes) + ")");
    }
    const hid::descriptor::DescriptorReading reading = hid::descriptor::readDescriptor(descriptor);
    const auto refused = std::find_if(reading.problems.begin(), reading.problems.end(),
                                      hid::descriptor::kernelRefuses);
    if (refused != reading.problems.end()) {
        // The checks' text says what hosts do with it.
        throw DescriptorRefused(file + ": byte " + std::to_string(refused->offset) + ": " +
                                refused->text);
    }
    const Longest longest = longestReports(reading.layout);
    if (transport == TransportKind::Uhid && longest.anyKindWithIdByte > UHID_DATA_MAX) {
        throw DescriptorRefused(file + ": reports of " + std::to_string(longest.anyKindWithIdByte) +
                                " bytes with the ID byte, more than uhid carries (" +
                                std::to_string(UHID_DATA_MAX) + ")");
    }
    if (transport != TransportKind::Uhid && longest.interrupt > kLargestGadgetReport) {
        throw DescriptorRefused(file + ": reports of " + std::to_string(longest.interrupt) +
                                " bytes, more than a USB HID endpoint takes (" +
                                std::to_string(kLargestGadgetReport) + ")");
    }
    identity.reportDescriptor = std::move(descriptor);
    identity.numberedReports = reading.layout.numbered;
    identity.reportLength = static_cast<std::uint16_t>(std::max<std::size_t>(longest.interrupt, 1));
    return identity;
}

}  // namespace vboard
