/*
 * Takes HID report descriptors through a parser's view and back, and checks that nothing a host
 * reads has moved. Each fixture is read into a layout, reduced to a ParsedDevice, rebuilt into
 * bytes and read again. The two layouts are then compared as flat lists of report lengths and
 * value positions, so the descriptor bytes themselves may differ. Two more tests fill a
 * ParsedDevice by hand, for nested link collections and for a collection table that loops.
 */
#include "platform/hid/windows/descriptor_rebuild.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/descriptor/descriptor_reading.h"
#include "tests/descriptor/descriptor_fixtures.h"
#include "tests/windows/parsed_from_layout.h"

namespace hid::windows {
namespace {

using namespace descriptor;
using Bytes = std::vector<std::uint8_t>;

// One value of a report as hosts read it: where, how wide, which usage, which range.
using ValueBits = std::tuple<int, std::uint32_t, std::uint64_t, std::uint32_t, std::uint16_t,
                             std::uint32_t, std::int32_t, std::int32_t, std::uint32_t>;

// A variable field becomes one tuple per value and an array field one tuple spanning its slots, so
// variable values compare equal however the rebuild groups them into fields. Eight 1-bit variable
// values at bit 0 give eight tuples at offsets 0 to 7; as an array they give one tuple 8 bits
// wide.
std::vector<ValueBits> valuesOf(const ReportLayout& layout) {
    std::vector<ValueBits> values;
    for (const Report& report : layout.reports) {
        for (const Field& field : report.fields) {
            if (field.constant()) {
                continue;
            }
            const bool variable = (field.flags & main_flag::Variable) != 0;
            for (std::uint32_t i = 0; i < (variable ? field.count : 1); ++i) {
                std::uint32_t usage = 0;
                // An array field gets here with i at 0, so it records the first usage of its range
                // or list; a variable range counts up from its start.
                if (!variable || field.usageRange) {
                    usage = field.usageRange ? field.usageRange->first + i : field.usages.at(0);
                } else {
                    // The last usage covers the values left over: usages {0x30, 0x31} with a count
                    // of 4 give 0x30, 0x31, 0x31, 0x31. With an empty list at() throws.
                    usage = field.usages.at(std::min<std::size_t>(i, field.usages.size() - 1));
                }
                values.emplace_back(
                    static_cast<int>(report.kind), report.id, field.bitOffset + i * field.size,
                    variable ? field.size : field.size * field.count, field.usagePage, usage,
                    field.logicalMin, field.logicalMax, field.flags);
            }
        }
    }
    // Sorting leaves the order of the fields out of the comparison.
    std::sort(values.begin(), values.end());
    return values;
}

// Lengths also cover padding, which valuesOf skips. They stay unsorted, so the rebuild must keep
// the order of the reports too.
std::vector<std::tuple<int, std::uint32_t, std::uint64_t>> lengthsOf(const ReportLayout& layout) {
    std::vector<std::tuple<int, std::uint32_t, std::uint64_t>> lengths;
    for (const Report& report : layout.reports) {
        lengths.emplace_back(static_cast<int>(report.kind), report.id, report.bytesWithId());
    }
    return lengths;
}

struct RebuildCase {
    std::string name;
    Bytes descriptor;
};

class DescriptorRebuildTest : public testing::TestWithParam<RebuildCase> {};

// The parser's view of each fixture, rebuilt, gives the same reports and the same bits for
// every value, and a descriptor without problems.
TEST_P(DescriptorRebuildTest, GivesTheSameReportsAndBits) {
    const DescriptorReading original = readDescriptor(GetParam().descriptor);
    // Page 1 and usage 2 serve as the top collection for all the fixtures; neither comparison
    // looks at collections.
    const Bytes rebuilt = rebuildDescriptor(parsed_from_layout::parsedFrom(original.layout, 1, 2));
    const DescriptorReading reading = readDescriptor(rebuilt);
    for (const Problem& problem : reading.problems) {
        ADD_FAILURE() << problem.offset << ": " << problem.text;
    }
    EXPECT_EQ(lengthsOf(reading.layout), lengthsOf(original.layout));
    EXPECT_EQ(valuesOf(reading.layout), valuesOf(original.layout));
}

// The case names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DescriptorRebuildTest,
    testing::Values(RebuildCase{"VendorPageBoard", board::reportDescriptor()},
                    RebuildCase{"Keyboard", descriptor_fixtures::kKeyboard},
                    RebuildCase{"MouseWithReportIds", descriptor_fixtures::kMouseWithIds},
                    RebuildCase{"Gamepad", descriptor_fixtures::kGamepad},
                    RebuildCase{"FeatureReports", descriptor_fixtures::kFeatureDevice}),
    [](const testing::TestParamInfo<RebuildCase>& param) { return param.param.name; });

TEST(DescriptorRebuildTest, NestsFieldsInTheirLinkCollections) {
    ParsedDevice device;
    // The last number of an entry is its parent's index: entry 1 lies inside entry 0, the top.
    device.collections = {{0x01, 0x02, 1, 0}, {0x01, 0x01, 0, 0}};  // mouse, pointer inside
    device.caps.InputReportByteLength = 2;
    ParsedField x;
    x.usagePage = 0x01;
    x.usageMin = x.usageMax = 0x30;
    x.linkCollection = 1;
    // Variable (0x02) and relative (0x04), as mouse axes are.
    x.flags = 0x06;
    x.bitSize = 8;
    x.logicalMin = -127;
    x.logicalMax = 127;
    device.fields = {x};
    const ItemScan scan = readItems(rebuildDescriptor(device));
    std::vector<int> depths;
    for (const Item& item : scan.items) {
        if (item.type == ItemType::Main && item.tag == main_tag::Input) {
            depths.push_back(item.depth);
        }
    }
    // One Input item, with two collections open around it.
    EXPECT_EQ(depths, std::vector<int>{2});
    EXPECT_TRUE(checkDescriptor(scan, layOutReports(scan)).empty());
}

TEST(DescriptorRebuildTest, BrokenCollectionTableEndsAtTheTop) {
    ParsedDevice device;
    // Entries 1 and 2 name each other as parent, so a walk upwards from the field's collection 2
    // goes 2, 1, 2 and never meets entry 0. The rebuild has to stop by itself and still give a
    // descriptor that reads without errors.
    device.collections = {{0x01, 0x02, 1, 0}, {0x01, 0x01, 0, 2}, {0x01, 0x01, 0, 1}};  // a loop
    device.caps.InputReportByteLength = 2;
    ParsedField field;
    field.linkCollection = 2;
    field.bitSize = 8;
    field.flags = 0x02;
    device.fields = {field};
    const DescriptorReading reading = readDescriptor(rebuildDescriptor(device));
    EXPECT_FALSE(reading.hasErrors());
}

}  // namespace
}  // namespace hid::windows
