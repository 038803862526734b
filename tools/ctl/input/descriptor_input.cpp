/*
 * Turns text into descriptor bytes, or into one error message for the user. parseDescriptorText
 * first looks for a line that starts with "R:"; if it finds one, recordedDescriptor reads that
 * line alone, otherwise the whole text is taken as hex bytes. Both routes end in hexBytes, which
 * skips separators and comments and lets hexByte judge each token left. The first bad token ends
 * the parse, so a caller gets either all the bytes or none. Line numbers are counted by hand from
 * 1, so code that jumps over text must also count the newlines in it.
 */
#include "tools/ctl/input/descriptor_input.h"

#include <cctype>
#include <optional>

namespace ctl {
namespace {

bool isHexDigit(char c) {
    // The cast matters: char may be signed, and the <cctype> functions are undefined for negative
    // values other than EOF.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Expects a character that isHexDigit accepts; others give a meaningless number. Setting bit 0x20
// folds upper case to lower, so 'F' (0x46) becomes 'f' (0x66) and gives 5 + 10 = 15.
int hexValue(char c) {
    return isHexDigit(c) && std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                        : (c | 0x20) - 'a' + 10;
}

// "0x5", "05" or "FF": one byte; nullopt for anything else.
std::optional<std::uint8_t> hexByte(std::string_view token) {
    // The prefix is removed only when something follows it. A bare "0x" keeps its 'x' and fails
    // the digit check below.
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        token.remove_prefix(2);
    }
    // At most two digits remain, so the value below cannot exceed 0xFF and the final cast loses
    // nothing.
    if (token.empty() || token.size() > 2) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : token) {
        if (!isHexDigit(c)) {
            return std::nullopt;
        }
        value = value * 16 + hexValue(c);
    }
    return static_cast<std::uint8_t>(value);
}

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '{' || c == '}' ||
           c == ';';
}

// A short, printable picture of a token for an error line; the file is untrusted.
std::string shown(std::string_view token) {
    std::string text;
    // Newlines and control characters become '?', so a strange token cannot break the one-line
    // error or reach the terminal raw.
    for (char c : token.substr(0, 20)) {
        const auto u = static_cast<unsigned char>(c);
        text += (u >= 0x20 && u < 0x7F) ? c : '?';
    }
    return token.size() > 20 ? text + "..." : text;
}

DescriptorInputError lineError(std::size_t line, const std::string& message) {
    return {"line " + std::to_string(line) + ": " + message};
}

// The hex bytes of `text`, whose first line is `firstLine`.
std::variant<std::vector<std::uint8_t>, DescriptorInputError> hexBytes(std::string_view text,
                                                                       std::size_t firstLine) {
    std::vector<std::uint8_t> bytes;
    std::size_t line = firstLine;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\n') {
            ++line;
        }
        if (isSeparator(c)) {
            ++pos;
        } else if (c == '#' || text.substr(pos, 2) == "//") {
            // Stops on the newline, not after it, so that the count at the top of the loop sees
            // it. A comment on the last line has none and runs to the end of the text.
            pos = text.find('\n', pos);  // the newline is counted on the next turn
            pos = pos == std::string_view::npos ? text.size() : pos;
        } else if (text.substr(pos, 2) == "/*") {
            const std::size_t end = text.find("*/", pos + 2);
            if (end == std::string_view::npos) {
                return lineError(line, "comment not closed");
            }
            // The jump past the comment skips its newlines, so they are counted here. This comes
            // after the check for a missing end, which therefore reports the line where the
            // comment opens.
            for (std::size_t i = pos; i < end; ++i) {
                line += text[i] == '\n' ? 1 : 0;
            }
            pos = end + 2;
        } else {
            std::size_t end = pos;
            // A comment may touch a byte: "05//x" gives the token "05". A single '/' does not end
            // a token and makes it fail as hex. The first character is neither a separator nor a
            // comment start, so the token is never empty and the loop moves on.
            while (end < text.size() && !isSeparator(text[end]) && text[end] != '#' &&
                   text.substr(end, 2) != "//" && text.substr(end, 2) != "/*") {
                ++end;
            }
            const std::string_view token = text.substr(pos, end - pos);
            const auto byte = hexByte(token);
            if (!byte) {
                return lineError(line, "not a hex byte: \"" + shown(token) + "\"");
            }
            // Checked before the push, so exactly kMaxDescriptorBytes bytes pass and the next
            // valid one is refused.
            if (bytes.size() == kMaxDescriptorBytes) {
                return lineError(line, "more than " + std::to_string(kMaxDescriptorBytes) +
                                           " bytes, longer than any descriptor");
            }
            bytes.push_back(*byte);
            pos = end;
        }
    }
    if (bytes.empty()) {
        return DescriptorInputError{"no descriptor bytes"};
    }
    return bytes;
}

// The first "R:" line of a recording: its declared length, then that many hex bytes.
std::variant<std::vector<std::uint8_t>, DescriptorInputError> recordedDescriptor(
    std::string_view line, std::size_t lineNumber) {
    // The caller has already matched "R:", so two characters are there to remove.
    line.remove_prefix(2);
    std::size_t pos = line.find_first_not_of(" \t");
    const std::size_t end = line.find_first_of(" \t\r", pos);
    const std::string_view lengthText =
        pos == std::string_view::npos ? std::string_view{} : line.substr(pos, end - pos);
    std::size_t length = 0;
    for (char c : lengthText) {
        // Testing length before it is multiplied stops a long run of digits from overflowing it.
        if (!std::isdigit(static_cast<unsigned char>(c)) || length > kMaxDescriptorBytes) {
            return lineError(lineNumber, "the R: line does not start with the length");
        }
        length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    if (lengthText.empty()) {
        return lineError(lineNumber, "the R: line does not start with the length");
    }
    // The rest still begins with the blank after the length, which hexBytes skips. With nothing
    // after the length it gets empty text and answers with its own error.
    auto bytes = hexBytes(end == std::string_view::npos ? "" : line.substr(end), lineNumber);
    // An error from hexBytes is returned as it is; only a successful list is compared. "R: 3 05 01
    // 09" passes, while "R: 4 05 01 09" is refused as saying 4 bytes but holding 3.
    if (const auto* list = std::get_if<std::vector<std::uint8_t>>(&bytes);
        list && list->size() != length) {
        return lineError(lineNumber, "the R: line says " + std::to_string(length) +
                                         " bytes but holds " + std::to_string(list->size()));
    }
    return bytes;
}

}  // namespace

std::variant<std::vector<std::uint8_t>, DescriptorInputError> parseDescriptorText(
    std::string_view text) {
    std::size_t lineNumber = 1;
    for (std::size_t start = 0; start < text.size(); ++lineNumber) {
        std::size_t end = text.find('\n', start);
        // Replacing npos also ends the loop: on a last line without a newline, start becomes size
        // + 1, whereas npos + 1 would wrap to 0 and scan again.
        end = end == std::string_view::npos ? text.size() : end;
        const std::string_view line = text.substr(start, end - start);
        if (line.substr(0, 2) == "R:") {
            return recordedDescriptor(line, lineNumber);
        }
        start = end + 1;
    }
    return hexBytes(text, 1);
}

}  // namespace ctl
