/*
 * Turns a report descriptor that has already been read into text for people or into one line of
 * JSON. The text writer goes through the scanned items, then the laid-out reports with their
 * fields, then the problems, and sends each piece to the stream at once; the JSON carries the
 * reports and problems but not the items. Item offsets index into `bytes`, so the text writer must
 * get the same bytes the reading was made from. Where a length or offset passes what can be
 * counted, the text says so in words and the JSON holds null.
 */
#include "tools/ctl/output/descriptor_output.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string_view>
#include <vector>

#include "platform/hid/descriptor/item_names.h"
#include "platform/hid/descriptor/usage_names.h"
#include "platform/hid/text/hex_text.h"
#include "tools/ctl/output/json_text.h"

namespace ctl {
namespace {

using namespace hid::descriptor;

// The item's bytes as hex; a long item's first ones only, its length is in its meaning.
std::string rawBytes(std::span<const std::uint8_t> bytes, const Item& item) {
    // A short HID item is one prefix byte and at most four data bytes, so five bytes show it
    // whole.
    constexpr std::size_t kShown = 5;
    const std::string shown =
        hid::hexBytes(bytes.subspan(item.offset, std::min(item.length, kShown)));
    return shown + " " + (item.length > kShown ? "..." : "");
}

// Text already wider than the column is kept whole, since the max stops resize from cutting it:
// with width 8, "  12" gains four spaces, while a nine-character text stays as it is and pushes
// the rest of its line right.
std::string columnPadded(std::string text, std::size_t width) {
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

std::string reportTitle(const Report& report) {
    std::string title = std::string(kindName(report.kind)) + " report";
    // HID reserves report ID 0, so 0 here means that the report carries no ID byte.
    if (report.id != 0) {
        title += " " + std::to_string(report.id);
    }
    // Tested before bytesWithId() is asked, so that no byte count is printed for a report whose
    // length overflowed.
    if (report.lengthOverflows()) {
        return title + ", too long to count:\n";
    }
    const std::uint64_t bytes = report.bytesWithId();
    title += ", " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    if (report.id != 0) {
        title += " (byte 0 is the report ID)";
    }
    return title + ":\n";
}

std::string fieldLine(const Report& report, const Field& field) {
    // bitOffset does not count the ID byte, so 8 bits are added where there is one, to match the
    // title's "byte 0 is the report ID". Offset 12 becomes bit 20, shown as byte 2 bit 4; without
    // an ID it is byte 1 bit 4.
    const std::uint64_t bit = field.bitOffset + (report.id != 0 ? 8 : 0);
    // After a field that makes the report overflow, no offset is true.
    std::string line = field.bitOffset >= kBitsCeiling ? std::string("  past the countable length")
                                                       : "  byte " + std::to_string(bit / 8) +
                                                             " bit " + std::to_string(bit % 8);
    line += ", " + std::to_string(field.count) + " x " + std::to_string(field.size) +
            (field.size == 1 ? " bit: " : " bits: ");
    // Padding carries no value, so its line ends here, without usages, logical range or flags.
    if (field.constant()) {
        return line + "padding\n";
    }
    const std::string usages = fieldUsageText(field);
    line += (usages.empty() ? "no usage" : usages) + " [" + usagePageName(field.usagePage) + "]";
    line +=
        ", logical " + std::to_string(field.logicalMin) + " to " + std::to_string(field.logicalMax);
    return line + ", " + mainFlagsText(field.flags) + "\n";
}

// The offset is written as the layout holds it, without the 8 bits fieldLine adds for an ID byte,
// so the two outputs differ by 8 for a numbered report.
Json fieldJson(const Field& field) {
    // Stays null where the field has no usage range, so the key is present either way; otherwise
    // it becomes a [first, last] pair.
    Json usageRange = nullptr;
    if (field.usageRange) {
        usageRange = Json::array({field.usageRange->first, field.usageRange->second});
    }
    Json flags = Json::array();
    for (const std::string_view flag : mainFlagKeys(field.flags)) {
        flags.push_back(std::string(flag));
    }
    // Past the countable length a field has no offset that would be true.
    return {{"offset", field.bitOffset >= kBitsCeiling ? Json() : Json(field.bitOffset)},
            {"size", field.size},
            {"count", field.count},
            {"usage_page", field.usagePage},
            {"usages", Json(field.usages)},
            {"usage_range", usageRange},
            {"logical", Json::array({field.logicalMin, field.logicalMax})},
            {"flags", flags}};
}

// The kind as the JSON output names it: its name in lowercase.
std::string kindJson(ReportKind kind) {
    std::string key = kindName(kind);
    std::transform(key.begin(), key.end(), key.begin(), [](char c) {
        // tolower is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast to unsigned char first.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return key;
}

}  // namespace

void writeDescriptorText(std::ostream& out, std::span<const std::uint8_t> bytes,
                         const DescriptorReading& reading, DescriptorOrigin origin) {
    if (origin.rebuilt) {
        out << "Rebuilt from the parsed data Windows keeps: the same reports and bits, the "
               "items perhaps in another order.\n";
    }
    out << "Items (" << bytes.size() << " bytes):\n";
    // The page in force, for naming usages; Push and Pop keep and restore it.
    std::uint16_t page = 0;
    // One saved page per Push, the latest last, so nested Push and Pop pairs restore in reverse
    // order.
    std::vector<std::uint16_t> pushed;
    bool depthCapped = false;
    for (const Item& item : reading.scan.items) {
        const auto depth = static_cast<std::size_t>(item.depth);
        // The note comes once, just before the first item past the limit. An item at depth 20 is
        // then indented by 32 spaces, the same as one at depth 16.
        if (depth > kDeepestIndentedCollection && !depthCapped) {
            depthCapped = true;
            out << "  (collections nested deeper than " << kDeepestIndentedCollection
                << " levels are indented as " << kDeepestIndentedCollection << ")\n";
        }
        // The line is written before `page` is updated below, so an item is explained with the
        // page in force ahead of it, a Usage Page item included.
        out << columnPadded("  " + std::to_string(item.offset), 8)
            << columnPadded(rawBytes(bytes, item), 17)
            << std::string(2 * std::min(depth, kDeepestIndentedCollection), ' ')
            << itemMeaning(item, page) << "\n";
        if (item.type == ItemType::Global && item.tag == global_tag::UsagePage) {
            page = static_cast<std::uint16_t>(item.data);
        } else if (item.type == ItemType::Global && item.tag == global_tag::Push &&
                   pushed.size() < kMaxPushDepth) {
            // A Push past kMaxPushDepth is not stored, which bounds the stack whatever the
            // descriptor holds.
            pushed.push_back(page);
        } else if (item.type == ItemType::Global && item.tag == global_tag::Pop &&
                   !pushed.empty()) {
            // Reached only with a saved page; a Pop on an empty stack leaves the page unchanged.
            page = pushed.back();
            pushed.pop_back();
        }
    }
    // The scan stopped inside an item here, so there is an offset to show but no complete item to
    // explain.
    if (reading.scan.cutOffAt) {
        out << columnPadded("  " + std::to_string(*reading.scan.cutOffAt), 8) << "(cut off)\n";
    }
    for (const Report& report : reading.layout.reports) {
        out << "\n" << reportTitle(report);
        for (const Field& field : report.fields) {
            out << fieldLine(report, field);
        }
    }
    out << "\n";
    if (reading.problems.empty()) {
        out << "No problems found.\n";
    }
    for (const Problem& problem : reading.problems) {
        out << (problem.severity == Severity::Error ? "error" : "warning") << " at byte "
            << problem.offset << ": " << problem.text << "\n";
    }
}

std::string formatDescriptorJson(const DescriptorReading& reading, DescriptorOrigin origin) {
    Json reports = Json::array();
    for (const Report& report : reading.layout.reports) {
        Json fields = Json::array();
        for (const Field& field : report.fields) {
            fields.push_back(fieldJson(field));
        }
        // Braces around pairs that each start with a string make a JSON object, so these entries
        // become members in the order written. A report without an ID shows "id" as 0.
        reports.push_back({{"kind", kindJson(report.kind)},
                           {"id", report.id},
                           // A length past every limit is no length to print.
                           {"bits", report.lengthOverflows() ? Json() : Json(report.bits)},
                           {"fields", fields}});
    }
    Json problems = Json::array();
    for (const Problem& problem : reading.problems) {
        problems.push_back({{"offset", problem.offset},
                            {"severity", problem.severity == Severity::Error ? "error" : "warning"},
                            {"text", problem.text}});
    }
    // jsonLine mends and escapes the strings inside and adds the line end, so nothing above has to
    // escape anything.
    return jsonLine({{"rebuilt", origin.rebuilt}, {"reports", reports}, {"problems", problems}});
}

}  // namespace ctl
