#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/descriptor/report_layout.h"

namespace ctl {

// One value of an input report, named by its usage.
struct DecodedValue {
    std::string name;  // "Direction-X", or the usage number
    std::int64_t value;
};

// Input reports as their fields, by the layout of the device's own report descriptor.
class ReportDecoder {
public:
    explicit ReportDecoder(std::span<const std::uint8_t> descriptor);

    // The values of input report `reportId` (0 where the device numbers none), whose data
    // (after any ID byte) is `data`. Padding is left out; an array field gives the usages it
    // selects, each with the value 1. nullopt where the descriptor defines no such report.
    std::optional<std::vector<DecodedValue>> decode(std::uint8_t reportId,
                                                    std::span<const std::uint8_t> data) const;

private:
    std::vector<hid::descriptor::Report> inputs_;
};

// One watch line of a decoded report: "<time> report 1: Direction-X = -3, ..." or its JSON.
std::string formatDecodedReport(std::chrono::system_clock::time_point when, std::uint8_t reportId,
                                const std::vector<DecodedValue>& values, bool json);

}  // namespace ctl
