/*
 * Turns usage numbers into readable text by binary search in the sorted name tables, with made-up
 * names for vendor pages and buttons and a hexadecimal number as the last resort. fieldUsageText
 * joins the results of usageName for a whole field.
 */
#include "platform/hid/descriptor/usage_names.h"

#include <algorithm>
#include <span>

#include "platform/hid/descriptor/usage_table.h"
#include "platform/hid/text/hex_text.h"

namespace hid::descriptor {
namespace {

constexpr std::uint16_t kButtonPage = 0x09;
constexpr std::uint16_t kFirstVendorPage = 0xFF00;

}  // namespace

std::string usagePageName(std::uint16_t page) {
    // Decided before the table lookup, so the vendor range gets this form whatever the table
    // holds.
    if (page >= kFirstVendorPage) {
        return "Vendor-defined " + hexNumber(page, 4);
    }
    const std::span<const PageName> pages(kUsagePages, kUsagePageCount);
    const auto found =
        std::lower_bound(pages.begin(), pages.end(), page,
                         [](const PageName& p, std::uint16_t v) { return p.page < v; });
    // lower_bound gives the first page not below the one sought, which may be a different page or
    // the end.
    if (found != pages.end() && found->page == page) {
        return found->name;
    }
    return hexNumber(page, 4);
}

std::string usageName(std::uint16_t page, std::uint16_t usage) {
    const std::span<const UsageName> names(kUsageNames, kUsageNameCount);
    // Pairs compare by page first and then by usage, which is the order the table is sorted in.
    const auto found =
        std::lower_bound(names.begin(), names.end(), std::pair{page, usage},
                         [](const UsageName& n, std::pair<std::uint16_t, std::uint16_t> v) {
                             return std::pair{n.page, n.usage} < v;
                         });
    if (found != names.end() && found->page == page && found->usage == usage) {
        return found->name;
    }
    // Usage 0 is not a button number and falls through to "0x0000" unless the table names it.
    if (page == kButtonPage && usage > 0) {
        return "Button " + std::to_string(usage);
    }
    return hexNumber(usage, 4);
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

}  // namespace hid::descriptor
