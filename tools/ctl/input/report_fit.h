#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/hid/descriptor/report_layout.h"

namespace ctl {

// One report of a kind that a device's descriptor defines, as a system takes it: its ID (0
// where the device numbers none) and its length, ID byte included (a 0x00 byte where the device
// numbers none).
struct DefinedReport {
    std::uint8_t id = 0;
    std::size_t bytes = 0;
};

// The reports of `kind` that `layout` defines, by ID. Reports of no bits and reports whose
// length cannot be counted are left out: nothing can be sent as them.
std::vector<DefinedReport> definedReports(const hid::descriptor::ReportLayout& layout,
                                          hid::ReportKind kind);

// What a refusal names: "feature reports 3 (4 bytes) and 4 (2 bytes)", or "no feature
// reports".
std::string namedReports(hid::ReportKind kind, std::span<const DefinedReport> reports);

// "input", "output" or "feature".
const char* kindName(hid::ReportKind kind);
// "an input", "an output" or "a feature".
const char* kindWithArticle(hid::ReportKind kind);

// `report` (ID byte first) checked against the report of `kind` it names and padded with
// zeros to that report's length; a one-line refusal where the device defines no such report or
// `report` is longer than it.
std::variant<std::vector<std::uint8_t>, std::string> fitReport(
    const hid::descriptor::ReportLayout& layout, hid::ReportKind kind,
    std::span<const std::uint8_t> report);

// The report of `kind` with ID `id`; a one-line refusal where the device defines none.
std::variant<DefinedReport, std::string> findReport(const hid::descriptor::ReportLayout& layout,
                                                    hid::ReportKind kind, std::uint8_t id);

}  // namespace ctl
