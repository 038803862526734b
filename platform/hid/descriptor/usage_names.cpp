#include "platform/hid/descriptor/usage_names.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "platform/hid/descriptor/usage_table.h"

namespace hid::descriptor {
namespace {

constexpr std::uint16_t kButtonPage = 0x09;
constexpr std::uint16_t kFirstVendorPage = 0xFF00;

std::string hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

std::string usagePageName(std::uint16_t page) {
    if (page >= kFirstVendorPage) {
        return "Vendor-defined " + hex4(page);
    }
    const std::span<const PageName> pages(kUsagePages, kUsagePageCount);
    const auto found =
        std::lower_bound(pages.begin(), pages.end(), page,
                         [](const PageName& p, std::uint16_t v) { return p.page < v; });
    if (found != pages.end() && found->page == page) {
        return found->name;
    }
    return hex4(page);
}

std::string usageName(std::uint16_t page, std::uint16_t usage) {
    const std::span<const UsageName> names(kUsageNames, kUsageNameCount);
    const auto found =
        std::lower_bound(names.begin(), names.end(), std::pair{page, usage},
                         [](const UsageName& n, std::pair<std::uint16_t, std::uint16_t> v) {
                             return std::pair{n.page, n.usage} < v;
                         });
    if (found != names.end() && found->page == page && found->usage == usage) {
        return found->name;
    }
    if (page == kButtonPage && usage > 0) {
        return "Button " + std::to_string(usage);
    }
    return hex4(usage);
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
