/*
 * Turns descriptor bytes into items, lays them out as reports and compares the result with layouts
 * written by hand. The table covers whole devices: each expected report lists its fields with the
 * byte position of the item that made them and their bit position in the report. The single tests
 * after it take up what the table leaves out: physical ranges and units, usages that carry a page,
 * Push and Pop, and sizes too large to add up.
 */
#include "platform/hid/descriptor/report_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/descriptor/descriptor_checks.h"
#include "platform/hid/descriptor/descriptor_items.h"
#include "tests/descriptor/descriptor_fixtures.h"

namespace hid::descriptor {
namespace {

using namespace descriptor_fixtures;
using Range = std::optional<std::pair<std::uint16_t, std::uint16_t>>;

struct ExpectedField {
    // Byte position of the field's Main item in the descriptor. Adding or removing bytes in a
    // fixture shifts this number for the fields after them.
    std::size_t itemOffset;
    // Counts from the start of the report's data and leaves out the ID byte: the first field of
    // the mouse's report 1 is at bit 0, and report 2 starts again at 0.
    std::uint64_t bitOffset;
    std::uint32_t size;
    std::uint32_t count;
    std::uint16_t usagePage;
    std::vector<std::uint16_t> usages;
    // Set when the usages come from a minimum and maximum, such as buttons 1 to 3; usages then
    // stays empty. Fields with usages listed singly have it the other way round.
    Range usageRange;
    std::int32_t logicalMin;
    std::int32_t logicalMax;
    std::uint32_t flags;
};

struct ExpectedReport {
    ReportKind kind;
    std::uint32_t id;
    // Total over all fields, padding included.
    std::uint64_t bits;
    std::vector<ExpectedField> fields;
};

struct LayoutCase {
    std::string name;
    Bytes descriptor;
    std::vector<ExpectedReport> reports;
};

constexpr auto In = ReportKind::Input;
constexpr auto Out = ReportKind::Output;
constexpr auto Feat = ReportKind::Feature;
constexpr std::uint32_t kData = 0x02;    // Data, Variable, Absolute
constexpr std::uint32_t kArray = 0x00;   // Data, Array, Absolute
constexpr std::uint32_t kPad = 0x01;     // Constant, Array
constexpr std::uint32_t kPadVar = 0x03;  // Constant, Variable
constexpr std::uint16_t kVendor = 0xFF00;

class ReportLayoutTest : public testing::TestWithParam<LayoutCase> {};

// Every report and field as worked out by hand from the fixture's items.
TEST_P(ReportLayoutTest, MatchesTheHandWorkedLayout) {
    const LayoutCase& c = GetParam();
    const ReportLayout layout = layOutReports(readItems(c.descriptor));
    // Fatal, because the loop indexes both lists by the same number. The order of the reports
    // counts too: in FeatureReports the Input item at byte 51 comes after the Feature items at 20
    // and 36, yet the Input report is expected first.
    ASSERT_EQ(layout.reports.size(), c.reports.size());
    for (std::size_t r = 0; r < c.reports.size(); ++r) {
        const Report& actual = layout.reports[r];
        const ExpectedReport& expected = c.reports[r];
        // A failure inside the loop is reported with this text, which tells the reports of one
        // descriptor apart.
        SCOPED_TRACE(std::string(kindName(expected.kind)) + " report " +
                     std::to_string(expected.id));
        EXPECT_EQ(actual.kind, expected.kind);
        EXPECT_EQ(actual.id, expected.id);
        EXPECT_EQ(actual.bits, expected.bits);
        ASSERT_EQ(actual.fields.size(), expected.fields.size());
        for (std::size_t f = 0; f < expected.fields.size(); ++f) {
            const Field& a = actual.fields[f];
            const ExpectedField& e = expected.fields[f];
            SCOPED_TRACE("field at item offset " + std::to_string(e.itemOffset));
            EXPECT_EQ(a.itemOffset, e.itemOffset);
            EXPECT_EQ(a.bitOffset, e.bitOffset);
            EXPECT_EQ(a.size, e.size);
            EXPECT_EQ(a.count, e.count);
            EXPECT_EQ(a.flags, e.flags);
            // Flags, place and size are compared before this skip, so padding still has to sit in
            // the right spot. The zeros in the remaining columns of the padding rows are
            // placeholders.
            if (a.constant()) {
                continue;  // padding: usages and ranges do not matter
            }
            EXPECT_EQ(a.usagePage, e.usagePage);
            EXPECT_EQ(a.usages, e.usages);
            EXPECT_EQ(a.usageRange, e.usageRange);
            EXPECT_EQ(a.logicalMin, e.logicalMin);
            EXPECT_EQ(a.logicalMax, e.logicalMax);
        }
    }
}

// Offsets follow from adding size times count. In the keyboard's input report, 8 bits of modifiers
// and 8 of padding put the six keys at bit 16, and 16 + 6 * 8 = 64. Its output report counts from
// 0 again. In the gamepad, 2 * 8 + 12 + 4 puts the hat at bit 32. Flags 0x06 are Variable and
// Relative; 0x42 is Variable and Null State.
INSTANTIATE_TEST_SUITE_P(
    DeviceKinds, ReportLayoutTest,
    testing::Values(
        LayoutCase{"Keyboard",
                   kKeyboard,
                   {{In,
                     0,
                     64,
                     {{20, 0, 1, 8, 0x07, {}, {{0xE0, 0xE7}}, 0, 1, kData},
                      {26, 8, 8, 1, 0, {}, {}, 0, 0, kPad},
                      {60, 16, 8, 6, 0x07, {}, {{0x00, 0x65}}, 0, 0x65, kArray}}},
                    {Out,
                     0,
                     8,
                     {{38, 0, 1, 5, 0x08, {}, {{1, 5}}, 0, 1, kData},
                      {44, 5, 3, 1, 0, {}, {}, 0, 0, kPad}}}}},
        LayoutCase{"MouseWithReportIds",
                   kMouseWithIds,
                   {{In,
                     1,
                     32,
                     {{26, 0, 1, 3, 0x09, {}, {{1, 3}}, 0, 1, kData},
                      {32, 3, 5, 1, 0, {}, {}, 0, 0, kPadVar},
                      {50, 8, 8, 3, 0x01, {0x30, 0x31, 0x38}, {}, -127, 127, 0x06}}},
                    {In,
                     2,
                     8,
                     {{74, 0, 1, 2, 0x0C, {0xE9, 0xEA}, {}, 0, 1, kData},
                      {78, 2, 1, 6, 0, {}, {}, 0, 0, kPadVar}}}}},
        LayoutCase{"Gamepad",
                   kGamepad,
                   {{In,
                     0,
                     40,
                     {{24, 0, 8, 2, 0x01, {0x30, 0x31}, {}, 0, 255, kData},
                      {40, 16, 1, 12, 0x09, {}, {{1, 12}}, 0, 1, kData},
                      {44, 28, 1, 4, 0, {}, {}, 0, 0, kPadVar},
                      {61, 32, 4, 1, 0x01, {0x39}, {}, 0, 7, 0x42},
                      {63, 36, 4, 1, 0, {}, {}, 0, 0, kPadVar}}}}},
        LayoutCase{"VendorPageBoard",
                   board::reportDescriptor(),
                   {{In, 0, 8, {{18, 0, 8, 1, kVendor, {0x02}, {}, 0, 255, kData}}},
                    {Out, 0, 8, {{22, 0, 8, 1, kVendor, {0x03}, {}, 0, 255, kData}}}}},
        LayoutCase{"FeatureReports",
                   kFeatureDevice,
                   {{In, 3, 32, {{51, 0, 8, 4, kVendor, {0x12}, {}, 0, 255, kData}}},
                    {Feat, 1, 24, {{20, 0, 8, 3, kVendor, {0x10}, {}, 0, 255, kData}}},
                    {Feat, 2, 16, {{36, 0, 16, 1, kVendor, {0x11}, {}, -32768, 32767, kData}}}}}),
    [](const testing::TestParamInfo<LayoutCase>& param) { return param.param.name; });

TEST(ReportLayoutTest, KeepsPhysicalRangeUnitAndExponent) {
    Bytes descriptor = kGamepad;
    // Unit Exponent -2 (one nibble) before the hat switch.
    descriptor.insert(descriptor.begin() + 57, {0x55, 0x0E});
    const ReportLayout layout = layOutReports(readItems(descriptor));
    ASSERT_EQ(layout.reports.size(), 1u);
    // Fourth field of the gamepad, the one with usage 0x39. The inserted item moves its byte
    // position but neither its index nor its bits.
    const Field& hat = layout.reports[0].fields.at(3);
    EXPECT_EQ(hat.physicalMin, 0);
    EXPECT_EQ(hat.physicalMax, 315);
    EXPECT_EQ(hat.unit, 0x14u);
    // The nibble 0xE is 14, and as a signed four-bit number 14 - 16 = -2.
    EXPECT_EQ(hat.unitExponent, -2);
    // Its logical range is 0 to 7, and with no negative minimum the value is read as unsigned.
    EXPECT_FALSE(hat.isSigned());
}

TEST(ReportLayoutTest, FourByteUsageNamesItsOwnPage) {
    // Usage Page 0xFF00, then a usage of the consumer page written with its page.
    const Bytes descriptor = {0x06, 0x00, 0xFF, 0x0B, 0xE9, 0x00, 0x0C,
                              0x00, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02};
    // The four data bytes read 0x000C00E9: page 0x0C in the upper half, usage 0xE9 in the lower.
    // The page 0xFF00 set before it must not reach this field.
    const ReportLayout layout = layOutReports(readItems(descriptor));
    ASSERT_EQ(layout.reports.size(), 1u);
    const Field& field = layout.reports[0].fields.at(0);
    EXPECT_EQ(field.usagePage, 0x0C);
    EXPECT_EQ(field.usages, std::vector<std::uint16_t>{0xE9});
}

TEST(ReportLayoutTest, PopRestoresWhatPushKept) {
    const Bytes descriptor = {0x75, 0x08, 0x95, 0x02, 0x05, 0x09, 0xA4, 0x75,
                              0x01, 0x05, 0x01, 0xB4, 0x09, 0x01, 0x81, 0x02};
    // Push keeps size 8, count 2 and page 0x09. Size 1 and page 0x01 then replace two of them
    // until Pop, so the field has 2 * 8 = 16 bits on page 0x09. Had Pop done nothing, it would be
    // 2 bits on page 0x01.
    const ReportLayout layout = layOutReports(readItems(descriptor));
    ASSERT_EQ(layout.reports.size(), 1u);
    EXPECT_EQ(layout.reports[0].bits, 16u);
    EXPECT_EQ(layout.reports[0].fields.at(0).usagePage, 0x09);
}

TEST(ReportLayoutTest, HugeSizesSaturateInsteadOfWrapping) {
    // Report Size and Count at their four-byte maximum, several times over.
    Bytes descriptor = {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF};
    // Adds 64 Input items without data bytes. A single one already asks for (2^32 - 1)^2 bits,
    // just under 2^64, so a plain 64-bit sum would wrap at the second.
    descriptor.insert(descriptor.end(), 64, 0x80);
    const ReportLayout layout = layOutReports(readItems(descriptor));
    ASSERT_EQ(layout.reports.size(), 1u);
    EXPECT_EQ(layout.reports[0].bits, kBitsCeiling);
    // Start positions have to stop at the ceiling as well, not just the total.
    EXPECT_LE(layout.reports[0].fields.back().bitOffset, kBitsCeiling);
}

}  // namespace
}  // namespace hid::descriptor
