#include <gtest/gtest.h>

#include "platform/hid/text/ansi_text.h"

namespace {

struct AnsiCase {
    std::u16string wide;
    std::string narrow;
};

TEST(AnsiText, WideToAnsiFollowsWindows1252WithQuestionMarks) {
    const AnsiCase cases[] = {
        {u"", ""},
        {u"Dorlit & Co", "Dorlit & Co"},
        {u"\u00E9\u00FF\u00A0", "\xE9\xFF\xA0"},  // Latin-1 range maps to itself
        {u"\u20AC\u2122\u0178", "\x80\x99\x9F"},  // the code page's own 0x80..0x9F
        {u"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D"},  // undefined bytes
        {u"\u0080\u0100\u4E2D", "???"},                      // not in the code page, no best fit
        {u"\U0001F600", "?"},                                // one character, one mark
        {std::u16string(1, char16_t{0xD800}) + u"A", "?A"},  // lone high surrogate
        {u"A" + std::u16string(1, char16_t{0xDC00}), "A?"},  // lone low surrogate
    };
    for (const AnsiCase& c : cases) {
        EXPECT_EQ(hid::WideToAnsi(c.wide), c.narrow);
    }
}

TEST(AnsiText, EveryByteSurvivesARoundTrip) {
    for (int byte = 1; byte < 256; ++byte) {
        const std::string narrow(1, static_cast<char>(byte));
        EXPECT_EQ(hid::WideToAnsi(hid::AnsiToWide(narrow)), narrow) << byte;
    }
}

}  // namespace
