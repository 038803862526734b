#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/ctl/output/report_decoder.h"

namespace ctl {

// How `read` writes each input report of one device: its bytes, or its fields decoded by the
// device's report descriptor.
class ReadReportFormat {
public:
    // `descriptor` is the device's report descriptor, empty where it is not known (the reports
    // are then shown whole, ID byte included); `decode` needs a non-empty one.
    ReadReportFormat(std::span<const std::uint8_t> descriptor, bool decode, bool json);

    // The one whole line for `report`, which starts with its ID byte (0x00 where the device
    // numbers none), as the system hands it over.
    std::string line(std::chrono::system_clock::time_point when,
                     std::span<const std::uint8_t> report) const;

private:
    bool numbered_;
    bool json_;
    std::optional<ReportDecoder> decoder_;
};

}  // namespace ctl
