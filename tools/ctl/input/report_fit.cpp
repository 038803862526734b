/*
 * Checks a report against what a device's descriptor defines and brings it to the length the
 * system takes. definedReports turns the layout into IDs and lengths as sent, findReport picks one
 * of them or words a refusal, and fitReport builds on findReport to pad the bytes. Both put the
 * list from namedReports in their refusals, so the user sees what would have been accepted. The
 * variants hold copies, so a result does not depend on the layout afterwards.
 */
#include "tools/ctl/input/report_fit.h"

#include <algorithm>

#include "platform/hid/text/hex_text.h"
#include "tools/ctl/input/report_bytes.h"

namespace ctl {
namespace {

std::string idText(std::uint8_t id) {
    return hid::hexDigits(id, 2);
}

}  // namespace

const char* kindWithArticle(hid::ReportKind kind) {
    return kind == hid::ReportKind::Feature ? "a feature"
           : kind == hid::ReportKind::Input ? "an input"
                                            : "an output";
}

// Feature leaves the switch for the final return, so a value outside the enum also gets a string.
const char* kindName(hid::ReportKind kind) {
    switch (kind) {
        case hid::ReportKind::Input:
            return "input";
        case hid::ReportKind::Output:
            return "output";
        case hid::ReportKind::Feature:
            break;
    }
    return "feature";
}

std::vector<DefinedReport> definedReports(const hid::descriptor::ReportLayout& layout,
                                          hid::ReportKind kind) {
    std::vector<DefinedReport> defined;
    for (const hid::descriptor::Report& report : layout.reports) {
        // The ID limit guards the cast below: 0x102 would otherwise turn into report 2.
        if (report.kind != kind || report.bits == 0 || report.lengthOverflows() ||
            report.id > 0xFF) {
            continue;
        }
        // An unnumbered report goes to the system behind a 0x00 byte all the same.
        const std::uint64_t bytes = report.bytesWithId() + (report.id == 0 ? 1 : 0);
        // The added byte counts here: at a bytesWithId() of 4096 a numbered report is kept, while
        // an unnumbered one comes to 4097 and is left out.
        if (bytes > kMaxReportBytes) {
            continue;
        }
        defined.push_back({static_cast<std::uint8_t>(report.id), static_cast<std::size_t>(bytes)});
    }
    return defined;
}

std::string namedReports(hid::ReportKind kind, std::span<const DefinedReport> reports) {
    if (reports.empty()) {
        return std::string("no ") + kindName(kind) + " reports";
    }
    std::string text =
        std::string(kindName(kind)) + (reports.size() == 1 ? " report " : " reports ");
    // The last name is joined with "and", the ones before it with commas: "A, B and C".
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (i > 0) {
            text += i + 1 == reports.size() ? " and " : ", ";
        }
        text += idText(reports[i].id) + " (" + std::to_string(reports[i].bytes) + " bytes)";
    }
    return text;
}

std::variant<DefinedReport, std::string> findReport(const hid::descriptor::ReportLayout& layout,
                                                    hid::ReportKind kind, std::uint8_t id) {
    const std::vector<DefinedReport> defined = definedReports(layout, kind);
    const auto found = std::find_if(defined.begin(), defined.end(),
                                    [&](const DefinedReport& report) { return report.id == id; });
    if (found != defined.end()) {
        return *found;
    }
    const bool numbered = layout.numbered;
    // Only ID 0 on a device without numbering gets the second wording, since there is no ID to
    // name. ID 3 on such a device gets the first wording and then the hint below.
    std::string refusal =
        numbered || id != 0
            ? "report " + idText(id) + " is not " + kindWithArticle(kind) + " report of this device"
            : std::string("this device has no ") + kindName(kind) + " report";
    if (!numbered && id != 0) {
        refusal += " (it numbers no reports: give 00 as the ID)";
    }
    return refusal + "; it defines " + namedReports(kind, defined);
}

std::variant<std::vector<std::uint8_t>, std::string> fitReport(
    const hid::descriptor::ReportLayout& layout, hid::ReportKind kind,
    std::span<const std::uint8_t> report) {
    // An empty report is looked up as ID 0, which keeps report[0] from being read. If a report
    // with ID 0 is defined, the result is that report filled with zeros.
    const auto found = findReport(layout, kind, report.empty() ? std::uint8_t{0} : report[0]);
    if (const auto* refusal = std::get_if<std::string>(&found)) {
        return *refusal;
    }
    const DefinedReport& defined = std::get<DefinedReport>(found);
    if (report.size() > defined.bytes) {
        return std::to_string(report.size()) + " bytes are longer than " + kindName(kind) +
               " report " + idText(defined.id) + " (" + std::to_string(defined.bytes) +
               " bytes, its ID byte counted); it defines " +
               namedReports(kind, definedReports(layout, kind));
    }
    // Padding goes at the end, so the ID byte stays first: three bytes for a five-byte report gain
    // two zeros.
    std::vector<std::uint8_t> fitted(report.begin(), report.end());
    fitted.resize(defined.bytes, 0x00);
    return fitted;
}

}  // namespace ctl
