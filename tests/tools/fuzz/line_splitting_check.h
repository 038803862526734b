#pragma once

// What both line fuzzers require: of hid::LineSplitter, fed `input` in pieces of any size, that
// it gives each line of the input in order, whole up to `limit` bytes and cut to its first
// `limit` bytes beyond, and nothing else; of an error about a line, that it is short.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/hid/text/line_splitter.h"

namespace fuzz_check {

inline void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// An error about a line: one line that quotes at most 80 characters of it (4 bytes each at
// most) after a short reason.
inline void requireShortErrorLine(std::string_view message) {
    require(!message.empty() && message.size() < 100 + 4 * 80 + 3);
    require(message.find('\n') == std::string_view::npos);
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

// The fuzzer's input as checked lines, twice: cut at a limit of 1 to 128 bytes and fed in pieces
// of 1 or 256 bytes, both picked by the input's first byte, so that short inputs reach the
// overlong path; then cut at the program's own `limit`, fed in its `piece`s. `take` gets each.
template <class Take>
void forEachLine(const std::uint8_t* data, std::size_t size, std::size_t limit, std::size_t piece,
                 Take take) {
    if (size == 0) {
        return;
    }
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const hid::SplitLine& line :
         checkedLines(input, 1 + data[0] % 128, 1 + data[0] / 128 * 255)) {
        take(line);
    }
    for (const hid::SplitLine& line : checkedLines(input, limit, piece)) {
        take(line);
    }
}

}  // namespace fuzz_check
