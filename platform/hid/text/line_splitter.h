#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hid {

// One line of input, without its newline.
struct SplitLine {
    // The whole line; for an overlong one its first `limit` bytes only, the rest dropped.
    std::string text;
    bool overlong = false;

    bool operator==(const SplitLine&) const = default;
};

// Cuts a stream of bytes, which comes in pieces of any size, into lines. Time is linear in the
// bytes (each is looked at once) and memory bounded by the limit, however long a line runs.
// Any thread; one user at a time.
class LineSplitter {
public:
    // Lines longer than `limitBytes` come out overlong.
    explicit LineSplitter(std::size_t limitBytes) : limit_(limitBytes) {}

    // Takes the next piece of input; the lines it completes, in order.
    std::vector<SplitLine> add(std::string_view bytes);

    // At the end of the input: a last line that has no newline, if any.
    std::optional<SplitLine> finish();

private:
    std::size_t limit_;
    SplitLine pending_;
    bool anything_ = false;  // a byte of the pending line has come
};

}  // namespace hid
