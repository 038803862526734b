/*
 * Gathers bytes into a pending line that is kept between calls and handed out at a newline or by
 * finish.
 */
#include "platform/hid/text/line_splitter.h"

#include <utility>

namespace hid {

std::vector<SplitLine> LineSplitter::add(std::string_view bytes) {
    std::vector<SplitLine> lines;
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, newline);
        anything_ = anything_ || !piece.empty();
        if (!pending_.overlong) {
            // The text never exceeds the limit, so this cannot wrap. With a limit of 4, "abc" then
            // "def\n" gives "abcd", overlong.
            const std::size_t room = limit_ - pending_.text.size();
            pending_.text.append(piece.substr(0, room));
            pending_.overlong = piece.size() > room;
        }
        if (newline == std::string_view::npos) {
            break;
        }
        lines.push_back(std::exchange(pending_, {}));
        anything_ = false;
        bytes.remove_prefix(newline + 1);
    }
    return lines;
}

std::optional<SplitLine> LineSplitter::finish() {
    if (!anything_) {
        return std::nullopt;
    }
    anything_ = false;
    return std::exchange(pending_, {});
}

}  // namespace hid
