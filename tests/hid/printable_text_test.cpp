#include "platform/hid/text/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PrintableCase {
    std::string text;
    std::string shown;
};

TEST(PrintableText, MasksControlCharactersOnly) {
    const PrintableCase cases[] = {
        {"\x1b[2Jok\tx\x7f", "?[2Jok?x?"},
        {"Evil\nR: 1 00", "Evil?R: 1 00"},  // a line break would start a line of its own
        {"\xc2\x9b"
         "1m",
         "?1m"},                                           // CSI as UTF-8: one mark
        {"caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0"},  // no-break space is no control
        {"end\xc2", "end\xc2"},                            // a lead byte cut off stays
        {std::string("a\0b", 3), "a?b"},
        {"", ""},
    };
    for (const PrintableCase& c : cases) {
        EXPECT_EQ(hid::printableText(c.text), c.shown) << c.shown;
    }
}

TEST(EscapedText, WritesControlCharactersOutAndKeepsTheRest) {
    const PrintableCase cases[] = {
        {"\x1b[2Jok\tx\x7f", R"(\x1b[2Jok\x09x\x7f)"},
        {"Evil\nR: 1 00", R"(Evil\x0aR: 1 00)"},
        {"\xc2\x9b"
         "1m",
         R"(\u009b1m)"},                                   // CSI as UTF-8: one escape
        {"caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0"},  // no-break space is no control
        {"\xce\x94\xe4\xb8\xad\xf0\x9f\x98\x80", "\xce\x94\xe4\xb8\xad\xf0\x9f\x98\x80"},
        {R"(a\x1b)", R"(a\\x1b)"},  // a backslash doubled: no text passes for an escape
        {"blanks  ", "blanks  "},
        {"end\xc2", "end\xc2"},
        {std::string("a\0b", 3), R"(a\x00b)"},
        {"", ""},
    };
    for (const PrintableCase& c : cases) {
        EXPECT_EQ(hid::escapedText(c.text), c.shown) << c.shown;
    }
}

struct ExcerptCase {
    std::string text;
    std::size_t characters;
    std::string quoted;
};

TEST(PrintableText, ExcerptsCountCharactersNotBytes) {
    const ExcerptCase cases[] = {
        {"leds 0x01", 80, "leds 0x01"},
        {std::string(80, 'x'), 80, std::string(80, 'x')},
        {std::string(81, 'x'), 80, std::string(80, 'x') + "..."},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9..."},  // never half a character
        {"a\nb\x1b"
         "c",
         3, "a?b..."},
        {"", 0, ""},
    };
    for (const ExcerptCase& c : cases) {
        EXPECT_EQ(hid::printableExcerpt(c.text, c.characters), c.quoted) << c.quoted;
    }
}

}  // namespace
