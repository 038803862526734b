/*
 * Checks the parser that turns written descriptors into bytes: plain hex, a C array with comments,
 * or the R: line of a recording. A table of inputs goes through one test body, which expects
 * either the exact bytes or an error containing a given phrase. A separate test covers the upper
 * size limit.
 */
#include "tools/recording/descriptor_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hid/descriptor/descriptor_limits.h"

namespace recording {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct InputCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    std::string text;
    Bytes bytes;        // empty: an error
    std::string error;  // a part of the error line
};

class DescriptorTextTest : public testing::TestWithParam<InputCase> {};

TEST_P(DescriptorTextTest, ReadsBytesOrSaysWhichLineIsWrong) {
    const InputCase& c = GetParam();
    const auto parsed = parseDescriptorText(c.text);
    if (c.bytes.empty()) {
        // Asserted so that the std::get below, which throws on the wrong alternative, is not
        // reached.
        ASSERT_TRUE(std::holds_alternative<DescriptorTextError>(parsed));
        EXPECT_NE(std::get<DescriptorTextError>(parsed).message.find(c.error), std::string::npos)
            << std::get<DescriptorTextError>(parsed).message;
    } else {
        // The streamed message is evaluated only when the assertion fails, so a good result is
        // never asked for its error.
        ASSERT_TRUE(std::holds_alternative<Bytes>(parsed))
            << std::get<DescriptorTextError>(parsed).message;
        EXPECT_EQ(std::get<Bytes>(parsed), c.bytes);
    }
}

// A recording's R: line states its length first: "R: 3 06 00 ff" gives three bytes, and "R: 4"
// before the same three is an error. The byte order mark is a literal of its own before "0x05"
// because a hex escape runs on through any hex digit, and the 0 would join \xBF.
INSTANTIATE_TEST_SUITE_P(
    FirmwareSourcesAndRecordings, DescriptorTextTest,
    testing::Values(
        InputCase{"PlainHex", "05 01 09 02\n", {0x05, 0x01, 0x09, 0x02}, ""},
        InputCase{"CStyleWithComments",
                  "{\n  0x05, 0x01, // Usage Page\n  0x09, 0X2 /* Mouse */, 0xa1,0x01\n};",
                  {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01},
                  ""},
        InputCase{"HashComments", "# board\n06 00 ff # page\n", {0x06, 0x00, 0xFF}, ""},
        InputCase{"RecordingRLine",
                  "# recorded\nD: 0\nR: 3 06 00 ff\nN: Dorlit\nE: 0.000 2 00 01\n",
                  {0x06, 0x00, 0xFF},
                  ""},
        InputCase{"ByteOrderMarkFirst",
                  "\xEF\xBB\xBF"
                  "0x05, 0x01",
                  {0x05, 0x01},
                  ""},
        InputCase{"RecordingAfterAByteOrderMark", "\xEF\xBB\xBFR: 2 06 00\n", {0x06, 0x00}, ""},
        InputCase{"ByteOrderMarkElsewhere", "05 \xEF\xBB\xBF", {}, "not a hex byte"},
        InputCase{"RecordingLengthDisagrees",
                  "R: 4 06 00 ff\n",
                  {},
                  "line 1: length 4 of the report descriptor disagrees"},
        InputCase{"RecordingWithoutLength", "R: \n", {}, "length"},
        InputCase{"RecordingWithCrlfLines", "D: 0\r\nR: 2 06 00\r\n", {0x06, 0x00}, ""},
        InputCase{"WordInTheMiddle", "05 01\n09 zz\n", {}, "line 2: not a hex byte: \"zz\""},
        InputCase{"ThreeDigits", "0x123", {}, "not a hex byte"},
        InputCase{"ControlCharactersNotEchoed", "05 \x1b[2J", {}, "\"?[2J\""},
        InputCase{"CommentLeftOpen", "05 /* 01", {}, "comment not closed"},
        InputCase{"Empty", " // nothing\n", {}, "no descriptor bytes"}),
    [](const testing::TestParamInfo<InputCase>& param) { return param.param.name; });

TEST(DescriptorTextTest, RefusesMoreBytesThanAnyDescriptorHas) {
    std::string text;
    // The <= writes one byte more than the limit, the shortest input that has to be refused.
    for (std::size_t i = 0; i <= hid::descriptor::kMaxUsbDescriptorBytes; ++i) {
        text += "00 ";
    }
    const auto parsed = parseDescriptorText(text);
    ASSERT_TRUE(std::holds_alternative<DescriptorTextError>(parsed));
}

}  // namespace
}  // namespace recording
