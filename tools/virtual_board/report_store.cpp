/*
 * Holds the current value of a device's input and feature reports in one map keyed by kind and ID,
 * and answers host requests from it. The constructor settles which keys exist and how long each
 * value is; after that get reads, set overwrites feature values and noteInput overwrites input
 * values, and none of them adds an entry or changes a length. A refused request comes back as a
 * result carrying a printable line, not as an exception.
 */
#include "tools/virtual_board/report_store.h"

#include <algorithm>

#include "platform/hid/descriptor/descriptor_reading.h"
#include "platform/hid/text/hex_text.h"

namespace vboard {
namespace {

std::string named(ReportKind kind, std::uint8_t id) {
    return std::string(reportKindWord(kind)) + " report " + hid::hexDigits(id, 2);
}

ReportRequestResult refusal(const char* request, ReportKind kind, std::uint8_t id,
                            const std::string& why) {
    return {true, {}, std::string(request) + " " + named(kind, id) + " refused: " + why};
}

}  // namespace

const char* reportKindWord(ReportKind kind) {
    switch (kind) {
        case ReportKind::Input:
            return "input";
        case ReportKind::Output:
            return "output";
        case ReportKind::Feature:
            return "feature";
    }
    return "?";
}

ReportStore::ReportStore(const hid::descriptor::ReportLayout& layout) : numbered_(layout.numbered) {
    for (const hid::descriptor::Report& report : layout.reports) {
        // Where reports are numbered, fields before the first Report ID belong to no report
        // that could travel; IDs above a byte and overflowing lengths are the kernel's to refuse.
        if (report.kind == ReportKind::Output || (report.id != 0) != numbered_ ||
            report.id > 0xFF || report.lengthOverflows() ||
            report.bits > 8 * hid::descriptor::kMaxReportDataBytes) {
            continue;
        }
        // Bits round up to whole bytes, so a 12-bit report gets (12 + 7) / 8 = 2 zero bytes. This
        // length is the limit that set and noteInput later write within.
        reports_[{report.kind, static_cast<std::uint8_t>(report.id)}].assign((report.bits + 7) / 8,
                                                                             0);
    }
}

ReportStore ReportStore::forDescriptor(std::span<const std::uint8_t> descriptor) {
    return ReportStore(hid::descriptor::readDescriptor(descriptor).layout);
}

ReportRequestResult ReportStore::get(ReportKind kind, std::uint8_t id) const {
    if (kind == ReportKind::Output) {
        return refusal("get", kind, id, "output reports are not read back");
    }
    const auto found = reports_.find({kind, id});
    if (found == reports_.end()) {
        return refusal("get", kind, id, "the descriptor defines no such report");
    }
    return {false, found->second, {}};
}

ReportRequestResult ReportStore::set(ReportKind kind, std::uint8_t id,
                                     std::span<const std::uint8_t> data) {
    if (kind == ReportKind::Output) {
        // The ID is not looked up here, since the constructor keeps no output reports to compare
        // it with.
        return {};  // the caller hands it on as the interrupt OUT report it stands for
    }
    if (kind == ReportKind::Input) {
        return refusal("set", kind, id, "a host does not set input reports");
    }
    const auto found = reports_.find({kind, id});
    if (found == reports_.end()) {
        return refusal("set", kind, id, "the descriptor defines no such report");
    }
    std::vector<std::uint8_t>& kept = found->second;
    // This must come before the copy below, which writes into the kept bytes without checking
    // their length.
    if (data.size() > kept.size()) {
        return refusal(
            "set", kind, id,
            std::to_string(data.size()) + " bytes, longer than its " + std::to_string(kept.size()));
    }
    // std::copy returns the end of what it wrote, so the fill clears the rest: 2 bytes set on a
    // 4-byte report leave the last two at 0, not at their earlier values.
    std::fill(std::copy(data.begin(), data.end(), kept.begin()), kept.end(), 0);
    std::string line = named(kind, id) + ":";
    if (!data.empty()) {
        line += " " + hid::hexBytes(data);
    }
    if (data.size() < kept.size()) {
        line += (data.empty() ? " zeros to " : ", then zeros to ") + std::to_string(kept.size()) +
                " bytes";
    }
    return {false, {}, std::move(line)};
}

void ReportStore::noteInput(std::uint8_t id, std::span<const std::uint8_t> data) {
    const auto found = reports_.find({ReportKind::Input, id});
    if (found == reports_.end()) {
        return;
    }
    std::vector<std::uint8_t>& kept = found->second;
    const std::size_t taken = std::min(data.size(), kept.size());
    // Longer data is cut here instead of refused as in set, because the report has already been
    // sent.
    std::fill(std::copy_n(data.begin(), taken, kept.begin()), kept.end(), 0);
}

}  // namespace vboard
