/*
 * Turns items into text for people and flag bits into keys for programs. Each item goes by its
 * type to a helper for Main, Global or Local items, which picks the wording by tag and formats the
 * data as that tag reads it: signed, unsigned, hexadecimal or as a name. Nothing is remembered
 * between items, so the caller has to track the usage page in force and pass it in. Reserved tags
 * and types get a text too, so every item can be shown.
 */
#include "platform/hid/descriptor/item_names.h"

#include <algorithm>
#include <iterator>

#include "platform/hid/descriptor/report_layout.h"
#include "platform/hid/descriptor/usage_names.h"
#include "platform/hid/text/hex_text.h"

namespace hid::descriptor {
namespace {

// One flag in both its forms. The table's order is the order in which the flags come out, in the
// text and in the keys alike.
struct FlagName {
    std::uint32_t bit;
    const char* text;  // set; the clear meaning is the HID default and is not named
    const char* key;
};

// The flags after the first three, which are named either way.
constexpr FlagName kFlagNames[] = {
    {main_flag::Wrap, "Wrap", "wrap"},
    {main_flag::NonLinear, "Non Linear", "nonlinear"},
    {main_flag::NoPreferred, "No Preferred State", "no_preferred"},
    {main_flag::NullState, "Null State", "null_state"},
    {main_flag::Volatile, "Volatile", "volatile"},
    {main_flag::BufferedBytes, "Buffered Bytes", "buffered_bytes"},
};

// The name of a Collection item's type: "Application", "Vendor-defined 0x85", "Reserved 0x07".
std::string collectionTypeName(std::uint32_t type) {
    // Indexed by the type's value, so the order matters: 0 is Physical, 6 is Usage Modifier.
    static constexpr const char* kNames[] = {"Physical",      "Application", "Logical",
                                             "Report",        "Named Array", "Usage Switch",
                                             "Usage Modifier"};
    if (type < std::size(kNames)) {
        return kNames[type];
    }
    // Types 0x07 to 0x7F and those above 0xFF are reserved; 0x80 to 0xFF belong to vendors. The
    // data may be up to four bytes wide, so values above 0xFF can occur.
    return (type >= 0x80 && type <= 0xFF ? "Vendor-defined " : "Reserved ") + hexNumber(type, 2);
}

// A usage as a Usage, Usage Minimum or Usage Maximum item names it; four bytes carry a page.
std::string usageItemText(const Item& item, std::uint16_t usagePage) {
    const auto usage = static_cast<std::uint16_t>(item.data & 0xFFFFu);
    // A four-byte usage brings its own page in the upper half, which overrides the page in force
    // for this item alone. Example: data 0x00010002 is usage 0x02 on page 0x01, whatever usagePage
    // says. The page is then spelled out, since it may differ from the one shown last.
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
            return "Collection (" + collectionTypeName(item.data) + ")";
        case main_tag::EndCollection:
            return "End Collection";
        default:
            return "Reserved Main item " + hexNumber(item.tag, 1);
    }
}

std::string globalMeaning(const Item& item) {
    // The value is 64 bits wide so that it holds both negative limits and unsigned data above the
    // signed 32-bit range without changing either.
    const auto number = [&](const char* name, std::int64_t value) {
        return std::string(name) + " (" + std::to_string(value) + ")";
    };
    switch (item.tag) {
        case global_tag::UsagePage:
            return "Usage Page (" + usagePageName(static_cast<std::uint16_t>(item.data)) + ")";
        case global_tag::LogicalMinimum:
            // Limits are read as signed at the item's own width: one byte 0x81 shows as -127, not
            // 129.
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
            // Two digits for each data byte, so the text shows the width that was sent: two bytes
            // give four digits. An item without data still gets two digits rather than none.
            return "Unit (" + hexNumber(item.data, 2 * std::max<int>(item.dataSize, 1)) + ")";
        case global_tag::ReportSize:
            // Sizes, counts and IDs have no sign, so the raw data is shown: one byte 0xFF is 255
            // here, where a limit would read it as -1.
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
    // Designator and string numbers are indexes, hence unsigned and independent of the usage page.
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
            // Only 1 opens a set; any other value, 0 included, is shown as closing.
            return item.data == 1 ? "Delimiter (Open)" : "Delimiter (Close)";
        default:
            return "Reserved Local item " + hexNumber(item.tag, 1);
    }
}

}  // namespace

// The page matters to Local items only. For a Usage Page item, the name comes from its own data,
// not from usagePage.
std::string itemMeaning(const Item& item, std::uint16_t usagePage) {
    switch (item.type) {
        case ItemType::Main:
            return mainMeaning(item);
        case ItemType::Global:
            return globalMeaning(item);
        case ItemType::Local:
            return localMeaning(item, usagePage);
        case ItemType::Long:
            // A long item's data is not kept in the item, so only its tag and length can be told.
            return "Long item (tag " + hexNumber(item.tag, 2) + ", " +
                   std::to_string(item.dataSize) + " bytes)";
        case ItemType::Reserved:
            break;
    }
    // Reached by the reserved type, which leaves the switch by its break.
    return "Reserved item type, tag " + hexNumber(item.tag, 1);
}

// Example: flags 0x02 (Variable) give "Data, Variable, Absolute"; 0 gives "Data, Array, Absolute".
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

// Unlike the text, names only the set bits, so flags of 0 give an empty list. The views point at
// string literals, so they stay valid for the whole run of the program.
std::vector<std::string_view> mainFlagKeys(std::uint32_t flags) {
    std::vector<std::string_view> keys;
    if (flags & main_flag::Constant) {
        keys.push_back("constant");
    }
    if (flags & main_flag::Variable) {
        keys.push_back("variable");
    }
    if (flags & main_flag::Relative) {
        keys.push_back("relative");
    }
    for (const FlagName& flag : kFlagNames) {
        if (flags & flag.bit) {
            keys.push_back(flag.key);
        }
    }
    return keys;
}

}  // namespace hid::descriptor
