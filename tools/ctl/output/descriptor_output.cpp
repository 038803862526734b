#include "tools/ctl/output/descriptor_output.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "platform/hid/descriptor/usage_names.h"
#include "tools/ctl/output/json_text.h"

namespace ctl {
namespace {

using namespace hid::descriptor;

std::string hexNumber(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

struct FlagName {
    std::uint32_t bit;
    const char* text;  // set; the clear meaning is the HID default and is not named
    const char* json;
};

constexpr FlagName kFlagNames[] = {
    {main_flag::Wrap, "Wrap", "wrap"},
    {main_flag::NonLinear, "Non Linear", "nonlinear"},
    {main_flag::NoPreferred, "No Preferred State", "no_preferred"},
    {main_flag::NullState, "Null State", "null_state"},
    {main_flag::Volatile, "Volatile", "volatile"},
    {main_flag::BufferedBytes, "Buffered Bytes", "buffered_bytes"},
};

std::string mainFlagsText(std::uint32_t flags) {
    std::string text = (flags & main_flag::Constant) ? "Constant" : "Data";
    text += (flags & main_flag::Variable) ? ", Variable" : ", Array";
    text += (flags & main_flag::Relative) ? ", Relative" : ", Absolute";
    for (const FlagName& flag : kFlagNames) {
        if (flags & flag.bit) {
            text += std::string(", ") + flag.text;
        }
    }
    return text;
}

std::string collectionType(std::uint32_t type) {
    static constexpr const char* kNames[] = {"Physical",      "Application", "Logical",
                                             "Report",        "Named Array", "Usage Switch",
                                             "Usage Modifier"};
    if (type < std::size(kNames)) {
        return kNames[type];
    }
    return (type >= 0x80 && type <= 0xFF ? "Vendor-defined " : "Reserved ") + hexNumber(type, 2);
}

// A usage as a Usage, Usage Minimum or Usage Maximum item names it; four bytes carry a page.
std::string usageItemText(const Item& item, std::uint16_t usagePage) {
    const auto usage = static_cast<std::uint16_t>(item.data & 0xFFFFu);
    if (item.dataSize == 4) {
        const auto page = static_cast<std::uint16_t>(item.data >> 16);
        return usagePageName(page) + ": " + usageName(page, usage);
    }
    return usageName(usagePage, usage);
}

std::string mainMeaning(const Item& item) {
    switch (item.tag) {
        case main_tag::Input:
            return "Input (" + mainFlagsText(item.data) + ")";
        case main_tag::Output:
            return "Output (" + mainFlagsText(item.data) + ")";
        case main_tag::Feature:
            return "Feature (" + mainFlagsText(item.data) + ")";
        case main_tag::Collection:
            return "Collection (" + collectionType(item.data) + ")";
        case main_tag::EndCollection:
            return "End Collection";
        default:
            return "Reserved Main item " + hexNumber(item.tag, 1);
    }
}

std::string globalMeaning(const Item& item) {
    const auto number = [&](const char* name, std::int64_t value) {
        return std::string(name) + " (" + std::to_string(value) + ")";
    };
    switch (item.tag) {
        case global_tag::UsagePage:
            return "Usage Page (" + usagePageName(static_cast<std::uint16_t>(item.data)) + ")";
        case global_tag::LogicalMinimum:
            return number("Logical Minimum", item.signedData());
        case global_tag::LogicalMaximum:
            return number("Logical Maximum", item.signedData());
        case global_tag::PhysicalMinimum:
            return number("Physical Minimum", item.signedData());
        case global_tag::PhysicalMaximum:
            return number("Physical Maximum", item.signedData());
        case global_tag::UnitExponent:
            return number("Unit Exponent", unitExponentOf(item));
        case global_tag::Unit:
            return "Unit (" + hexNumber(item.data, 2 * std::max<int>(item.dataSize, 1)) + ")";
        case global_tag::ReportSize:
            return number("Report Size", item.data);
        case global_tag::ReportId:
            return number("Report ID", item.data);
        case global_tag::ReportCount:
            return number("Report Count", item.data);
        case global_tag::Push:
            return "Push";
        case global_tag::Pop:
            return "Pop";
        default:
            return "Reserved Global item " + hexNumber(item.tag, 1);
    }
}

std::string localMeaning(const Item& item, std::uint16_t usagePage) {
    const auto number = [&](const char* name) {
        return std::string(name) + " (" + std::to_string(item.data) + ")";
    };
    switch (item.tag) {
        case local_tag::Usage:
            return "Usage (" + usageItemText(item, usagePage) + ")";
        case local_tag::UsageMinimum:
            return "Usage Minimum (" + usageItemText(item, usagePage) + ")";
        case local_tag::UsageMaximum:
            return "Usage Maximum (" + usageItemText(item, usagePage) + ")";
        case local_tag::DesignatorIndex:
            return number("Designator Index");
        case local_tag::DesignatorMinimum:
            return number("Designator Minimum");
        case local_tag::DesignatorMaximum:
            return number("Designator Maximum");
        case local_tag::StringIndex:
            return number("String Index");
        case local_tag::StringMinimum:
            return number("String Minimum");
        case local_tag::StringMaximum:
            return number("String Maximum");
        case local_tag::Delimiter:
            return item.data == 1 ? "Delimiter (Open)" : "Delimiter (Close)";
        default:
            return "Reserved Local item " + hexNumber(item.tag, 1);
    }
}

// The item's bytes as hex; a long item's first ones only, its length is in its meaning.
std::string rawBytes(std::span<const std::uint8_t> bytes, const Item& item) {
    constexpr std::size_t kShown = 5;
    std::string text;
    for (std::size_t i = 0; i < item.length && i < kShown; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned>(bytes[item.offset + i]));
        text += byte;
    }
    if (item.length > kShown) {
        text += "...";
    }
    return text;
}

std::string columnPadded(std::string text, std::size_t width) {
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

std::string reportTitle(const Report& report) {
    std::string title = std::string(kindName(report.kind)) + " report";
    if (report.id != 0) {
        title += " " + std::to_string(report.id);
    }
    const std::uint64_t bytes = report.bytesWithId();
    title += ", " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    if (report.id != 0) {
        title += " (byte 0 is the report ID)";
    }
    return title + ":\n";
}

std::string fieldLine(const Report& report, const Field& field) {
    const std::uint64_t bit = field.bitOffset + (report.id != 0 ? 8 : 0);
    std::string line = "  byte " + std::to_string(bit / 8) + " bit " + std::to_string(bit % 8) +
                       ", " + std::to_string(field.count) + " x " + std::to_string(field.size) +
                       (field.size == 1 ? " bit: " : " bits: ");
    if (field.constant()) {
        return line + "padding\n";
    }
    const std::string usages = fieldUsageText(field);
    line += (usages.empty() ? "no usage" : usages) + " [" + usagePageName(field.usagePage) + "]";
    line +=
        ", logical " + std::to_string(field.logicalMin) + " to " + std::to_string(field.logicalMax);
    return line + ", " + mainFlagsText(field.flags) + "\n";
}

std::string jsonField(const Field& field) {
    std::string json = "{\"offset\":" + std::to_string(field.bitOffset) +
                       ",\"size\":" + std::to_string(field.size) +
                       ",\"count\":" + std::to_string(field.count) +
                       ",\"usage_page\":" + std::to_string(field.usagePage) + ",\"usages\":[";
    for (std::size_t i = 0; i < field.usages.size(); ++i) {
        json += (i ? "," : "") + std::to_string(field.usages[i]);
    }
    json += "],\"usage_range\":";
    json += field.usageRange ? "[" + std::to_string(field.usageRange->first) + "," +
                                   std::to_string(field.usageRange->second) + "]"
                             : "null";
    json += ",\"logical\":[" + std::to_string(field.logicalMin) + "," +
            std::to_string(field.logicalMax) + "],\"flags\":[";
    std::vector<const char*> flags;
    if (field.flags & main_flag::Constant) {
        flags.push_back("constant");
    }
    if (field.flags & main_flag::Variable) {
        flags.push_back("variable");
    }
    if (field.flags & main_flag::Relative) {
        flags.push_back("relative");
    }
    for (const FlagName& flag : kFlagNames) {
        if (field.flags & flag.bit) {
            flags.push_back(flag.json);
        }
    }
    for (std::size_t i = 0; i < flags.size(); ++i) {
        json += (i ? ",\"" : "\"") + std::string(flags[i]) + "\"";
    }
    return json + "]}";
}

const char* kindJson(ReportKind kind) {
    switch (kind) {
        case ReportKind::Input:
            return "input";
        case ReportKind::Output:
            return "output";
        case ReportKind::Feature:
            return "feature";
    }
    return "input";
}

}  // namespace

std::string itemMeaning(const Item& item, std::uint16_t usagePage) {
    switch (item.type) {
        case ItemType::Main:
            return mainMeaning(item);
        case ItemType::Global:
            return globalMeaning(item);
        case ItemType::Local:
            return localMeaning(item, usagePage);
        case ItemType::Long:
            return "Long item (tag " + hexNumber(item.tag, 2) + ", " +
                   std::to_string(item.dataSize) + " bytes)";
        case ItemType::Reserved:
            break;
    }
    return "Reserved item type, tag " + hexNumber(item.tag, 1);
}

std::string fieldUsageText(const Field& field) {
    std::string text;
    for (std::uint16_t usage : field.usages) {
        text += (text.empty() ? "" : ", ") + usageName(field.usagePage, usage);
    }
    if (field.usageRange) {
        text += (text.empty() ? "" : ", ") + usageName(field.usagePage, field.usageRange->first) +
                " .. " + usageName(field.usagePage, field.usageRange->second);
    }
    return text;
}

std::string formatDescriptorText(std::span<const std::uint8_t> bytes,
                                 const DescriptorReading& reading, DescriptorOrigin origin) {
    std::string out;
    if (origin.rebuilt) {
        out +=
            "Rebuilt from the parsed data Windows keeps: the same reports and bits, the "
            "items perhaps in another order.\n";
    }
    out += "Items (" + std::to_string(bytes.size()) + " bytes):\n";
    // The page in force, for naming usages; Push and Pop keep and restore it.
    std::uint16_t page = 0;
    std::vector<std::uint16_t> pushed;
    for (const Item& item : reading.scan.items) {
        out += columnPadded("  " + std::to_string(item.offset), 8) +
               columnPadded(rawBytes(bytes, item), 17) +
               std::string(2 * static_cast<std::size_t>(item.depth), ' ') +
               itemMeaning(item, page) + "\n";
        if (item.type == ItemType::Global && item.tag == global_tag::UsagePage) {
            page = static_cast<std::uint16_t>(item.data);
        } else if (item.type == ItemType::Global && item.tag == global_tag::Push &&
                   pushed.size() < kMaxPushDepth) {
            pushed.push_back(page);
        } else if (item.type == ItemType::Global && item.tag == global_tag::Pop &&
                   !pushed.empty()) {
            page = pushed.back();
            pushed.pop_back();
        }
    }
    if (reading.scan.cutOffAt) {
        out += columnPadded("  " + std::to_string(*reading.scan.cutOffAt), 8) + "(cut off)\n";
    }
    for (const Report& report : reading.layout.reports) {
        out += "\n" + reportTitle(report);
        for (const Field& field : report.fields) {
            out += fieldLine(report, field);
        }
    }
    out += "\n";
    if (reading.problems.empty()) {
        out += "No problems found.\n";
    }
    for (const Problem& problem : reading.problems) {
        out += std::string(problem.severity == Severity::Error ? "error" : "warning") +
               " at byte " + std::to_string(problem.offset) + ": " + problem.text + "\n";
    }
    return out;
}

std::string formatDescriptorJson(const DescriptorReading& reading, DescriptorOrigin origin) {
    std::string json =
        std::string("{\"rebuilt\":") + (origin.rebuilt ? "true" : "false") + ",\"reports\":[";
    for (std::size_t r = 0; r < reading.layout.reports.size(); ++r) {
        const Report& report = reading.layout.reports[r];
        json += (r ? "," : "") + std::string("{\"kind\":\"") + kindJson(report.kind) +
                "\",\"id\":" + std::to_string(report.id) +
                ",\"bits\":" + std::to_string(report.bits) + ",\"fields\":[";
        for (std::size_t f = 0; f < report.fields.size(); ++f) {
            json += (f ? "," : "") + jsonField(report.fields[f]);
        }
        json += "]}";
    }
    json += "],\"problems\":[";
    for (std::size_t p = 0; p < reading.problems.size(); ++p) {
        const Problem& problem = reading.problems[p];
        json += (p ? "," : "") + std::string("{\"offset\":") + std::to_string(problem.offset) +
                ",\"severity\":\"" + (problem.severity == Severity::Error ? "error" : "warning") +
                "\",\"text\":" + jsonString(problem.text) + "}";
    }
    return json + "]}\n";
}

}  // namespace ctl
