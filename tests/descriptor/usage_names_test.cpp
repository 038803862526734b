/*
 * Checks the names given to usages and usage pages, both those found in the generated tables and
 * the fallbacks for numbers that are not listed. A last test looks at the tables themselves,
 * because a lookup in a badly ordered table could miss an entry that is there.
 */
#include "platform/hid/descriptor/usage_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/hid/descriptor/usage_table.h"

namespace hid::descriptor {
namespace {

struct NameCase {
    std::uint16_t page;
    std::uint16_t usage;
    std::string name;
};

TEST(UsageNamesTest, NamesFromTheTablesOrNumbers) {
    // An unlisted usage becomes four hex digits, except on the button page, where the number is
    // used: 0x28 gives Button 40.
    const NameCase cases[] = {
        {0x01, 0x02, "Mouse"},
        {0x01, 0x30, "Direction-X"},
        {0x09, 0x01, "Button 1 (Primary)"},
        {0x09, 0x28, "Button 40"},  // beyond the listed ones, still a button
        {0x07, 0x31, "\\ and | (Backslash and Bar)"},
        {0x07, 0x33, "; and : (Semicolon and Colon)"},
        {0x0C, 0xE9, "Volume Increment"},
        {0xFF00, 0x02, "0x0002"},
        {0x01, 0x7FFF, "0x7FFF"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(usageName(c.page, c.usage), c.name) << c.page << ":" << c.usage;
    }
}

TEST(UsageNamesTest, PageNames) {
    const std::pair<std::uint16_t, std::string> cases[] = {
        {0x01, "Generic Desktop Controls"}, {0x0C, "Consumer"}, {0xFF00, "Vendor-defined 0xFF00"},
        {0xFFFF, "Vendor-defined 0xFFFF"},  {0x13, "0x0013"},
    };
    for (const auto& [page, name] : cases) {
        EXPECT_EQ(usagePageName(page), name);
    }
}

// Lookups search the generated tables, which are only right when sorted.
TEST(UsageNamesTest, GeneratedTablesAreSorted) {
    // With an empty table the loop over the names would pass without comparing anything.
    ASSERT_GT(kUsageNameCount, 0u);
    for (std::size_t i = 1; i < kUsagePageCount; ++i) {
        // Strictly less, so a page listed twice fails too.
        EXPECT_LT(kUsagePages[i - 1].page, kUsagePages[i].page);
    }
    for (std::size_t i = 1; i < kUsageNameCount; ++i) {
        const UsageName& a = kUsageNames[i - 1];
        const UsageName& b = kUsageNames[i];
        // Pairs compare by page first and by usage within a page: (0x07, 0x33) comes before (0x09,
        // 0x01).
        EXPECT_LT(std::pair(a.page, a.usage), std::pair(b.page, b.usage));
    }
}

}  // namespace
}  // namespace hid::descriptor
