/*
 * Checks the conversion between UTF-16 device paths and UTF-8. A table drives one parameterized
 * test that converts each pair in both directions, and a separate test gives malformed bytes to
 * the decoder alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/hid/windows/wide_path.h"

namespace {

using hid::windows::pathFromUtf8;
using hid::windows::pathToUtf8;

struct PathCase {
    std::u16string wide;
    std::string utf8;
};

class DevicePaths : public ::testing::TestWithParam<PathCase> {};

// Every path SetupAPI gives must open again after the trip through UTF-8, lone surrogates
// included.
TEST_P(DevicePaths, MakeTheRoundTripUnchanged) {
    EXPECT_EQ(pathToUtf8(GetParam().wide), GetParam().utf8);
    EXPECT_EQ(pathFromUtf8(GetParam().utf8), GetParam().wide);
}

// U+1F600 is a surrogate pair in UTF-16 and must become one four-byte sequence, while a lone
// 0xD800 becomes the three bytes ed a0 80. 0xDBFF before 0xD800 is no pair, so each half is
// encoded alone.
INSTANTIATE_TEST_SUITE_P(
    Table, DevicePaths,
    ::testing::Values(
        PathCase{u"", ""},
        PathCase{u"\\\\?\\hid#vid_04cc&pid_1235#7&2a3b4c5d&0&0000#{4d1e55b2-f16f-11cf-88cb-"
                 u"001111000030}",
                 "\\\\?\\hid#vid_04cc&pid_1235#7&2a3b4c5d&0&0000#{4d1e55b2-f16f-11cf-88cb-"
                 "001111000030}"},
        PathCase{u"\\\\?\\hid#caf\u00e9\u20ac", "\\\\?\\hid#caf\xc3\xa9\xe2\x82\xac"},
        PathCase{u"x\U0001F600y", "x\xf0\x9f\x98\x80y"},
        PathCase{std::u16string{u'a', char16_t{0xD800}, u'b'},
                 "a\xed\xa0\x80"
                 "b"},
        PathCase{std::u16string{char16_t{0xDC00}}, "\xed\xb0\x80"},
        PathCase{std::u16string{char16_t{0xDBFF}, char16_t{0xD800}}, "\xed\xaf\xbf\xed\xa0\x80"}));

// Replacement goes byte by byte: the cut-off sequence e2 82 gives two U+FFFD, not one.
TEST(DevicePaths, BytesThatNoPathGivesBecomeReplacementCharacters) {
    EXPECT_EQ(pathFromUtf8("a\xff"), u"a\uFFFD");
    EXPECT_EQ(pathFromUtf8("\xe2\x82"), u"\uFFFD\uFFFD");
    EXPECT_EQ(pathFromUtf8("\xc0\xaf"), u"\uFFFD\uFFFD");
}

}  // namespace
