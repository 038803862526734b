#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "platform/hid/descriptor/report_layout.h"

namespace recording {

// What a report descriptor allows, as the reports travel between the system and the device.
struct ReportLimits {
    // True when every report starts with its report-ID byte.
    bool numberedReports = false;
    // The longest input and output report in bytes, the ID byte counted only where reports
    // are numbered: what hidraw returns for an input report and what a USB device sends.
    std::size_t largestInput = 0;
    std::size_t largestOutput = 0;
    // The data bytes (after any ID byte) of each input and output report the descriptor
    // defines, by report ID: 1 to 255 where reports are numbered, else 0 for the one report.
    std::map<std::uint8_t, std::size_t> inputBytes;
    std::map<std::uint8_t, std::size_t> outputBytes;
};

// The limits of `descriptor`; nullopt for a descriptor the kernel would refuse.
std::optional<ReportLimits> reportLimits(std::span<const std::uint8_t> descriptor);

// What is wrong with one report of `kind` (Input or Output) as a recording holds it, against
// the descriptor's report of its ID; nullopt where nothing is. An input report is as the
// system returned it (the ID byte only where reports are numbered), an output report as the
// host handed it over (always the ID byte first, 0 where reports are not numbered). A report
// may be shorter than its descriptor's, as devices send them, but carries at least one data
// byte. One line, without the line's number.
std::optional<std::string> reportFault(const ReportLimits& limits, hid::descriptor::ReportKind kind,
                                       std::span<const std::uint8_t> report);

}  // namespace recording
