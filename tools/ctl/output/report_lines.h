#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "platform/hid/hid_types.h"

namespace ctl {

// What `get` prints, and `send` of what it sent: the report's bytes as hex pairs, report ID
// first ("03 11 22"), or {"kind":"feature","id":3,"bytes":[3,17,34]}; one whole line.
std::string formatReportLine(hid::ReportKind kind, std::span<const std::uint8_t> report, bool json);

// What `read` prints per input report: "<UTC time> 01 22 33", or
// {"time":"...","id":1,"bytes":[1,34,51]}; one whole line. `report` starts with its ID byte
// where the device numbers its reports and is the data alone where it does not.
std::string formatReadReport(std::chrono::system_clock::time_point when, std::uint8_t reportId,
                             std::span<const std::uint8_t> report, bool json);

// The error line for a report request that did not end in Done: "the device refused feature
// report 03", "the device did not answer ... before the system gave it up", or that the system
// cannot make it.
std::string requestFailureText(hid::ReportRequestStatus status, bool get, hid::ReportKind kind,
                               std::uint8_t reportId);

}  // namespace ctl
