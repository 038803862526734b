#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ctl {

// A script line longer than this is refused: no command line comes near it, and a file without
// newlines must not be read whole into memory.
inline constexpr std::size_t kMaxScriptLineBytes = 64 * 1024;

struct ScriptLineError {
    std::string message;  // one line, which quotes at most the line's first 80 characters
};

// The words of one script line, split as a POSIX shell splits them, without any expansion:
// blanks separate words; inside single quotes every character stands for itself; inside double
// quotes a backslash escapes only \, ", $ and `; elsewhere a backslash makes the next character
// part of the word. '' and "" make an empty word. An unquoted # that starts a word begins a
// comment to the end of the line. No words for a blank line or a comment; an error for a quote
// left open or a backslash at the end of the line. Any thread; linear in the line's length.
std::variant<std::vector<std::string>, ScriptLineError> splitScriptLine(std::string_view line);

}  // namespace ctl
