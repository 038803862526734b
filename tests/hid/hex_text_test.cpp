/*
 * Checks the hex text of numbers and of byte lists against literal strings, in both letter cases.
 */
#include "platform/hid/text/hex_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using hid::HexCase;

TEST(HexText, NumbersArePaddedToTheWidthAndNeverCut) {
    struct NumberCase {
        std::uint32_t value;
        int width;
        HexCase letters;
        std::string digits;
    };
    // The width is a minimum: 0x4CC at width 4 gains one zero, 0x1235 at width 2 keeps all four
    // digits, and 0 at width 0 still gives one digit.
    const NumberCase cases[] = {
        {0x4CC, 4, HexCase::Upper, "04CC"},    {0x4CC, 4, HexCase::Lower, "04cc"},
        {0, 0, HexCase::Upper, "0"},           {0xD, 1, HexCase::Upper, "D"},
        {0x1235, 2, HexCase::Upper, "1235"},   {0xFFFFFFFF, 4, HexCase::Upper, "FFFFFFFF"},
        {0x85, 8, HexCase::Lower, "00000085"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(hid::hexDigits(c.value, c.width, c.letters), c.digits);
        EXPECT_EQ(hid::hexNumber(c.value, c.width, c.letters), "0x" + c.digits);
    }
}

TEST(HexText, BytesAreTwoDigitsEachWithTheSeparatorBetween) {
    const std::vector<std::uint8_t> bytes{0x06, 0x00, 0xFF, 0xa1};
    EXPECT_EQ(hid::hexBytes(bytes), "06 00 FF A1");
    // With an empty separator the digits run together, so 0x06 has to keep its leading zero to
    // stay readable as a byte.
    EXPECT_EQ(hid::hexBytes(bytes, HexCase::Lower, ""), "0600ffa1");
    EXPECT_EQ(hid::hexBytes(std::vector<std::uint8_t>{0x0F}), "0F");
    EXPECT_EQ(hid::hexBytes({}), "");
}

}  // namespace
