/*
 * Feeds a line splitter text in pieces and checks the lines that come out, each with a flag for a
 * line that was cut. Every table row gets a fresh splitter, and the lines from its add calls and
 * the closing finish are compared as one list.
 */
#include "platform/hid/text/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase {
    const char* what;
    std::vector<std::string> pieces;  // the input as it comes
    std::vector<hid::SplitLine> lines;
};

std::vector<hid::SplitLine> splitAll(const std::vector<std::string>& pieces, std::size_t limit) {
    hid::LineSplitter splitter(limit);
    std::vector<hid::SplitLine> lines;
    for (const std::string& piece : pieces) {
        for (hid::SplitLine& line : splitter.add(piece)) {
            lines.push_back(std::move(line));
        }
    }
    // Text after the last newline comes out only here: "press\nquit" yields "quit" from finish,
    // while input ending in a newline yields no extra empty line.
    if (auto last = splitter.finish()) {
        lines.push_back(std::move(*last));
    }
    return lines;
}

TEST(LineSplitter, CutsLinesWhereverThePiecesEnd) {
    const SplitCase cases[] = {
        {"one piece", {"press\nrelease\n"}, {{"press", false}, {"release", false}}},
        {"a line in three pieces", {"pr", "es", "s\n"}, {{"press", false}}},
        {"empty lines stay", {"\n\nquit\n"}, {{"", false}, {"", false}, {"quit", false}}},
        {"a last line without newline", {"press\nquit"}, {{"press", false}, {"quit", false}}},
        {"at the limit", {"12345678\n"}, {{"12345678", false}}},
        {"over the limit: its start, the rest dropped up to the newline",
         {"123456", "789abc", "def\nquit\n"},
         {{"12345678", true}, {"quit", false}}},
        {"overlong at the end of the input", {"123456789"}, {{"12345678", true}}},
        {"nothing", {}, {}},
    };
    for (const SplitCase& c : cases) {
        // With a limit of 8, eight characters pass unflagged and a ninth sets the flag.
        EXPECT_EQ(splitAll(c.pieces, 8), c.lines) << c.what;
    }
}

}  // namespace
