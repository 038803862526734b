#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace recording {

// What a report descriptor allows, as the reports travel between the system and the device.
struct ReportLimits {
    // True when every report starts with its report-ID byte.
    bool numberedReports = false;
    // The longest input and output report in bytes, the ID byte counted only where reports
    // are numbered: what hidraw returns for an input report and what a USB device sends.
    std::size_t largestInput = 0;
    std::size_t largestOutput = 0;
};

// The limits of `descriptor`; nullopt for a descriptor the kernel would refuse.
std::optional<ReportLimits> reportLimits(std::span<const std::uint8_t> descriptor);

}  // namespace recording
