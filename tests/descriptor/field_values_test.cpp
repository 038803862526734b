/*
 * Reads single numbers out of raw report bytes and compares them with values worked out by hand.
 * The table at the end pairs bytes, a field description and an index with the expected value, and
 * googletest runs the one test body over its rows. An expected nullopt stands for a read that has
 * to be turned down.
 */
#include "platform/hid/descriptor/field_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hid::descriptor {
namespace {

// The sign of min decides whether the top bit of a value counts as a sign. logicalMax stays at
// 100, yet the UnsignedByte row expects 255: a value beyond the logical range is returned as it
// is, not clamped.
Field field(std::uint64_t bitOffset, std::uint32_t size, std::uint32_t count, std::int32_t min) {
    Field f;
    f.bitOffset = bitOffset;
    f.size = size;
    f.count = count;
    f.logicalMin = min;
    f.logicalMax = 100;
    return f;
}

struct ValueCase {
    std::string name;
    std::vector<std::uint8_t> data;
    Field field;
    std::uint32_t index;
    std::optional<std::int64_t> value;
};

class FieldValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(FieldValueTest, ReadsLittleEndianBitsSignedAsTheRangeSays) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(fieldValue(c.data, c.field, c.index), c.value);
}

// Value index starts at bit bitOffset + index * size, counted from the lowest bit of byte 0.
// TwelveBitsAcrossBytes starts at bit 12, so the 3 of 0x3F is the low nibble and 0xA2 lies above
// it: 0xA23.
INSTANTIATE_TEST_SUITE_P(
    Values, FieldValueTest,
    testing::Values(
        ValueCase{"UnsignedByte", {0x00, 0xFF}, field(8, 8, 1, 0), 0, 255},
        ValueCase{"SignedByte", {0x00, 0xFF}, field(8, 8, 1, -127), 0, -1},
        ValueCase{"ThirdButtonBit", {0b0000'0100}, field(0, 1, 3, 0), 2, 1},
        ValueCase{"NibbleAcrossNothing", {0xA5}, field(4, 4, 1, 0), 0, 0xA},
        ValueCase{"TwelveBitsAcrossBytes", {0x00, 0x3F, 0xA2}, field(12, 12, 1, 0), 0, 0xA23},
        ValueCase{"SignedTwelveBits", {0xFF, 0x0F}, field(0, 12, 1, -2048), 0, -1},
        ValueCase{"SecondOfSixteenBitPair", {1, 0, 0x34, 0x12}, field(0, 16, 2, 0), 1, 0x1234},
        ValueCase{"ThirtyTwoBitsSigned", {0xFE, 0xFF, 0xFF, 0xFF}, field(0, 32, 1, -1), 0, -2},
        ValueCase{
            "ThirtyTwoBitsUnsigned", {0xFE, 0xFF, 0xFF, 0xFF}, field(0, 32, 1, 0), 0, 0xFFFFFFFE},
        ValueCase{"ReportTooShort", {0x01}, field(8, 8, 1, 0), 0, std::nullopt},
        ValueCase{"IndexBeyondCount", {0x01, 0x02}, field(0, 8, 1, 0), 1, std::nullopt},
        ValueCase{"WiderThan32Bits", std::vector<std::uint8_t>(8), field(0, 33, 1, 0), 0,
                  std::nullopt},
        ValueCase{"ZeroBits", {0x01}, field(0, 0, 1, 0), 0, std::nullopt}),
    [](const testing::TestParamInfo<ValueCase>& param) { return param.param.name; });

}  // namespace
}  // namespace hid::descriptor
