/*
 * Feeds HID report descriptors and raw report data to a decoder and compares the result as one
 * flat text, so names, values, signs and order are checked at once. Each case builds its own
 * decoder from its descriptor, decodes one report by ID and passes the result through shown(). The
 * formatter is tested apart from the decoder, with values written by hand and a fixed time, in its
 * plain and JSON forms.
 */
#include "tools/ctl/output/report_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/descriptor/descriptor_fixtures.h"

namespace ctl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An absent result becomes "none" and an empty list an empty string, so a refused report ID can't
// be mistaken for a report without values.
std::string shown(const std::optional<std::vector<DecodedValue>>& values) {
    if (!values) {
        return "none";
    }
    std::string text;
    for (const DecodedValue& v : *values) {
        text += v.name + "=" + std::to_string(v.value) + ";";
    }
    return text;
}

struct DecodeCase {
    std::string name;
    Bytes descriptor;
    std::uint8_t reportId;
    Bytes data;  // after the ID byte
    std::string values;
};

class ReportDecoderTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(ReportDecoderTest, NamesEachValueSignedAsTheRangeSays) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(shown(ReportDecoder(c.descriptor).decode(c.reportId, c.data)), c.values);
}

// In the first mouse case 0x05 is binary 101, so buttons 1 and 3 are down; 0xFD and 0x81 read as
// signed bytes give -3 and -127. The short report has data for X only, so Y and Wheel are left
// out, not given as 0.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ReportDecoderTest,
    testing::Values(
        // Left shift held, "a" pressed: modifier bits by name, the key array as what it selects.
        // The names are usb.ids' own, its spelling included.
        DecodeCase{"KeyboardModifiersAndKeys",
                   descriptor_fixtures::kKeyboard,
                   0,
                   {0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},
                   "Control Left=0;Shift Left=1;Alt Left=0;GUI Left=0;Control Right=0;"
                   "Shift Right=0;Alt Rigth=0;GUI Right=0;A=1;"},
        DecodeCase{"MouseRelativeMovesAreSigned",
                   descriptor_fixtures::kMouseWithIds,
                   1,
                   {0x05, 0xFD, 0x02, 0x81},
                   "Button 1 (Primary)=1;Button 2 (Secondary)=0;Button 3 (Tertiary)=1;"
                   "Direction-X=-3;Direction-Y=2;Wheel=-127;"},
        DecodeCase{"SecondReportById",
                   descriptor_fixtures::kMouseWithIds,
                   2,
                   {0x02},
                   "Volume Increment=0;Volume Decrement=1;"},
        DecodeCase{"UnknownReportId", descriptor_fixtures::kMouseWithIds, 7, {0x00}, "none"},
        DecodeCase{"ShortReportStopsAtItsEnd",
                   descriptor_fixtures::kMouseWithIds,
                   1,
                   {0x01, 0x10},
                   "Button 1 (Primary)=1;Button 2 (Secondary)=0;Button 3 (Tertiary)=0;"
                   "Direction-X=16;"}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return param.param.name; });

TEST(ReportDecoderTest, FormatsAWatchLine) {
    const std::vector<DecodedValue> values = {{"Direction-X", -3}, {"\"odd\"", 1}};
    // A default time point is the clock's epoch, which fixes the printed time whenever the test
    // runs.
    const auto when = std::chrono::system_clock::time_point{};
    EXPECT_EQ(formatDecodedReport(when, 1, values, false),
              "1970-01-01T00:00:00.000Z report 1: Direction-X = -3, \"odd\" = 1\n");
    EXPECT_EQ(
        formatDecodedReport(when, 1, values, true),
        "{\"time\":\"1970-01-01T00:00:00.000Z\",\"event\":\"report\",\"id\":1,\"values\":"
        "[{\"usage\":\"Direction-X\",\"value\":-3},{\"usage\":\"\\\"odd\\\"\",\"value\":1}]}\n");
}

}  // namespace
}  // namespace ctl
