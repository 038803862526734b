/*
 * Checks how a script line is cut into words, and what is said of a line that can't be. The
 * splitter gives back either the words or an error, so each test first asserts which of the two it
 * holds and then compares the content in full.
 */
#include "tools/ctl/input/script_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ctl {
namespace {

using Words = std::vector<std::string>;

struct SplitCase {
    std::string line;
    Words words;
};

TEST(ScriptWords, SplitAsAShellSplits) {
    // In the line with 'it'\''s' three pieces touch: a quoted part, an escaped quote and another
    // quoted part, so they make the one word it's. A # starts a comment only where a word would
    // start, so a#b stays whole.
    const SplitCase cases[] = {
        {"leds 0x03", {"leds", "0x03"}},
        {"  leds\t 0x03  \r", {"leds", "0x03"}},
        {"descriptor --hex \"05 01\"", {"descriptor", "--hex", "05 01"}},
        {"descriptor --hex '05 01'", {"descriptor", "--hex", "05 01"}},
        {"list --serial A\\ 1", {"list", "--serial", "A 1"}},
        {"list --serial 'it'\\''s'", {"list", "--serial", "it's"}},   // quotes joined in one word
        {"x \"a\\\"b\\\\c\\$d\\`e\\nf\"", {"x", "a\"b\\c$d`e\\nf"}},  // \n stays in double quotes
        {"x 'a\\\"b'", {"x", "a\\\"b"}},                              // nothing escapes in single
        {"x \"\" ''", {"x", "", ""}},
        {"x a#b", {"x", "a#b"}},
        {"leds 1 # switch P1.16 on", {"leds", "1"}},
        {"x '# not a comment'", {"x", "# not a comment"}},
        {"# a comment", {}},
        {"   ", {}},
        {"", {}},
    };
    for (const SplitCase& c : cases) {
        const auto split = splitScriptLine(c.line);
        // ASSERT, not EXPECT, because std::get on the type not held throws. The error's message is
        // read only if the assertion fails.
        ASSERT_TRUE(std::holds_alternative<Words>(split))
            << c.line << ": " << std::get<ScriptLineError>(split).message;
        EXPECT_EQ(std::get<Words>(split), c.words) << c.line;
    }
}

struct BadLine {
    std::string line;
    std::string error;  // the whole message
};

TEST(ScriptWords, RefuseLinesThatEndInsideAQuoteOrAnEscape) {
    // The quoted line is cut at 80 characters: x, the space and the quote take 3, so 77 of the 100
    // y's fit before the dots. The escape byte 0x1b is shown as a question mark.
    const BadLine cases[] = {
        {"descriptor --hex \"05 01", "a double quote is not closed: descriptor --hex \"05 01"},
        {"list --serial 'A-1", "a single quote is not closed: list --serial 'A-1"},
        {"leds 1 \\", "the line ends in a backslash, which escapes nothing: leds 1 \\"},
        {"x '" + std::string(100, 'y'),
         "a single quote is not closed: x '" + std::string(77, 'y') + "..."},
        {"x \"\x1b[2J", "a double quote is not closed: x \"?[2J"},
    };
    for (const BadLine& c : cases) {
        const auto split = splitScriptLine(c.line);
        ASSERT_TRUE(std::holds_alternative<ScriptLineError>(split)) << c.line;
        EXPECT_EQ(std::get<ScriptLineError>(split).message, c.error);
    }
}

}  // namespace
}  // namespace ctl
