#pragma once

// What both line fuzzers require of hid::LineSplitter: fed `input` in pieces of any size, it
// gives each line of the input in order, whole up to `limit` bytes and cut to its first `limit`
// bytes beyond, and nothing else.
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/hid/text/line_splitter.h"

namespace fuzz_check {

inline void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The lines of `input`, after checking them against a plain split. `piece` is how many bytes
// each add() takes.
inline std::vector<hid::SplitLine> checkedLines(std::string_view input, std::size_t limit,
                                                std::size_t piece) {
    hid::LineSplitter splitter(limit);
    std::vector<hid::SplitLine> lines;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        for (hid::SplitLine& line : splitter.add(input.substr(at, piece))) {
            lines.push_back(std::move(line));
        }
    }
    if (auto last = splitter.finish()) {
        lines.push_back(std::move(*last));
    }
    std::size_t index = 0;
    for (std::size_t start = 0; start < input.size(); ++index) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string_view expected = input.substr(start, end - start);
        require(index < lines.size());
        require(lines[index].overlong == (expected.size() > limit));
        require(lines[index].text == expected.substr(0, limit));
        start = end + 1;
    }
    require(index == lines.size());
    return lines;
}

}  // namespace fuzz_check
