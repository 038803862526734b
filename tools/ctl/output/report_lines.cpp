/*
 * Turns reports and report requests into the text a user sees. Each report formatter has two
 * outputs: hex pairs for reading, or one JSON object built field by field and passed to jsonLine.
 * The failure text is built separately, as a bare phrase without a newline.
 */
#include "tools/ctl/output/report_lines.h"

#include "platform/hid/text/hex_text.h"
#include "tools/ctl/input/report_fit.h"
#include "tools/ctl/output/json_text.h"
#include "tools/ctl/output/timestamp.h"

namespace ctl {
namespace {

Json byteArray(std::span<const std::uint8_t> bytes) {
    Json array = Json::array();
    for (const std::uint8_t byte : bytes) {
        array.push_back(byte);
    }
    return array;
}

}  // namespace

std::string formatReportLine(hid::ReportKind kind, std::span<const std::uint8_t> report,
                             bool json) {
    if (!json) {
        return hid::hexBytes(report) + "\n";
    }
    Json line;
    line["kind"] = kindName(kind);
    // The ID is taken from the report's first byte, so 03 11 22 gives id 3; an empty report gives
    // 0 instead of reading past its end.
    line["id"] = report.empty() ? 0 : report[0];
    line["bytes"] = byteArray(report);
    return jsonLine(line);
}

std::string formatReadReport(std::chrono::system_clock::time_point when, std::uint8_t reportId,
                             std::span<const std::uint8_t> report, bool json) {
    if (!json) {
        return utcTimestamp(when) + " " + hid::hexBytes(report) + "\n";
    }
    Json line;
    line["time"] = utcTimestamp(when);
    // The ID comes from the caller because `report` may be data alone, where its first byte is no
    // ID. The hex form above does not print it separately.
    line["id"] = reportId;
    line["bytes"] = byteArray(report);
    return jsonLine(line);
}

std::string requestFailureText(hid::ReportRequestStatus status, bool get, hid::ReportKind kind,
                               std::uint8_t reportId) {
    // Both wordings share this phrase: for feature report 3 it is "the request for feature report
    // 03" with `get` set, otherwise "the feature report 03".
    const std::string request = std::string(get ? "the request for " : "the ") + kindName(kind) +
                                " report " + hid::hexDigits(reportId, 2);
    switch (status) {
        case hid::ReportRequestStatus::Done:
            break;
        case hid::ReportRequestStatus::Refused:
            return "the device refused " + request;
        case hid::ReportRequestStatus::NoAnswer:
            return "the device did not answer " + request +
                   " before the system gave it up (up to 5 s on Linux, 1 s on Windows)";
        case hid::ReportRequestStatus::Unsupported:
            return std::string("this system cannot ") + (get ? "ask for " : "send ") +
                   kindWithArticle(kind) + " report by request";
    }
    // Reached for Done, which has no failure to describe: the text is empty.
    return {};
}

}  // namespace ctl
