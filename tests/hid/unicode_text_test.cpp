/*
 * Checks conversion between UTF-8 and UTF-16, and the helpers that shorten UTF-8 text and skip a
 * byte order mark. Valid text is converted in both directions. Broken input is checked one way
 * only, because a replacement character no longer tells what it replaced.
 */
#include "platform/hid/text/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UnicodeCase {
    std::u16string utf16;
    std::string utf8;
};

TEST(UnicodeText, ValidTextSurvivesBothWays) {
    const UnicodeCase cases[] = {
        {u"", ""},
        {u"Dorlit-0001", "Dorlit-0001"},
        {u"caf\u00E9", "caf\xC3\xA9"},
        {u"\u30C9\u30EB\u30EA\u30C3\u30C8",
         "\xE3\x83\x89\xE3\x83\xAB\xE3\x83\xAA\xE3\x83\x83\xE3\x83\x88"},
        {u"\U0001F600 board", "\xF0\x9F\x98\x80 board"},  // a surrogate pair, one character
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},              // the last code point
    };
    for (const UnicodeCase& c : cases) {
        EXPECT_EQ(hid::utf8FromUtf16(c.utf16), c.utf8) << c.utf8;
        EXPECT_EQ(hid::utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
    }
}

TEST(UnicodeText, LoneSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(hid::utf8FromUtf16(std::u16string(1, char16_t{0xD83D}) + u"A"),
              "\xEF\xBF\xBD"
              "A");
    EXPECT_EQ(hid::utf8FromUtf16(u"A" + std::u16string(1, char16_t{0xDE00})), "A\xEF\xBF\xBD");
}

TEST(UnicodeText, EachByteOfABadSequenceBecomesOneReplacementCharacter) {
    const UnicodeCase cases[] = {
        {u"A\uFFFD", "A\xFF"},
        {u"\uFFFD\uFFFD", "\xC0\xAF"},                      // overlong '/'
        {u"\uFFFD\uFFFD\uFFFD", "\xED\xA0\x80"},            // a surrogate written as UTF-8
        {u"\uFFFD\uFFFD\uFFFD\uFFFD", "\xF4\x90\x80\x80"},  // beyond U+10FFFF
        {u"end\uFFFD\uFFFD", "end\xE3\x83"},  // cut off: the lead byte, then the orphan
    };
    for (const UnicodeCase& c : cases) {
        EXPECT_EQ(hid::utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
    }
}

TEST(UnicodeText, PrefixesEndOnACharacter) {
    // The literal is split because c is a hex digit and would otherwise join the \x89 escape.
    const std::string text =
        "ab\xE3\x83\x89"
        "c";  // a, b, a three-byte katakana, c
    EXPECT_EQ(hid::utf8Prefix(text, 10), text);
    EXPECT_EQ(hid::utf8Prefix(text, 6), text);
    // The katakana fills bytes 3 to 5, so a limit of 5 just holds it, while 4 or 3 would cut it
    // and the prefix falls back to "ab".
    EXPECT_EQ(hid::utf8Prefix(text, 5), "ab\xE3\x83\x89");
    EXPECT_EQ(hid::utf8Prefix(text, 4), "ab");
    EXPECT_EQ(hid::utf8Prefix(text, 3), "ab");
    EXPECT_EQ(hid::utf8Prefix(text, 0), "");
}

TEST(UnicodeText, OnlyALeadingByteOrderMarkIsSkipped) {
    EXPECT_EQ(hid::withoutByteOrderMark("\xEF\xBB\xBF"
                                        "05 01"),
              "05 01");
    EXPECT_EQ(hid::withoutByteOrderMark("05 \xEF\xBB\xBF"), "05 \xEF\xBB\xBF");
    // Two of the mark's three bytes are not a mark, so they stay.
    EXPECT_EQ(hid::withoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");
}

}  // namespace
