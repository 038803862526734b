#include "tools/ctl/output/read_report_format.h"

#include <vector>

#include "platform/hid/descriptor/descriptor_reading.h"
#include "tools/ctl/output/report_lines.h"

namespace ctl {

ReadReportFormat::ReadReportFormat(std::span<const std::uint8_t> descriptor, bool decode, bool json)
    // The system hands every report over behind its ID byte, 0x00 where the device numbers
    // none; such a byte is not the device's, and is left out of the line.
    : numbered_(descriptor.empty() || hid::descriptor::readReportLayout(descriptor).numbered),
      json_(json) {
    if (decode) {
        decoder_.emplace(descriptor);
    }
}

std::string ReadReportFormat::line(std::chrono::system_clock::time_point when,
                                   std::span<const std::uint8_t> report) const {
    const std::uint8_t reportId = report[0];
    if (decoder_) {
        const auto values = decoder_->decode(reportId, report.subspan(1));
        return formatDecodedReport(when, reportId, values.value_or(std::vector<DecodedValue>{}),
                                   json_);
    }
    return formatReadReport(when, reportId, numbered_ ? report : report.subspan(1), json_);
}

}  // namespace ctl
