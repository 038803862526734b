/*
 * Gets the bytes of a report descriptor from text in either of two forms. readDescriptorFile loads
 * the file with a size limit, and parseDescriptorText then looks through the lines for one
 * starting with "R:", which goes to the recording reader. Only if there is none is the whole text
 * parsed as a list of hex bytes with comments and C-style punctuation. Errors are returned as
 * values, with a line number where one applies.
 */
#include "tools/recording/descriptor_text.h"

#include <cctype>
#include <fstream>
#include <optional>

#include "platform/hid/descriptor/descriptor_limits.h"
#include "platform/hid/text/unicode_text.h"
#include "tools/recording/recording_reader.h"

namespace recording {
namespace {

using hid::descriptor::kMaxUsbDescriptorBytes;

bool isHexDigit(char c) {
    // The cast matters: isxdigit is undefined for negative values, which a plain char above 0x7F
    // can have.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Expects a hex digit. Setting bit 0x20 folds upper case to lower, so 'F' becomes 'f' and gives
// 15.
int hexValue(char c) {
    return isHexDigit(c) && std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                        : (c | 0x20) - 'a' + 10;
}

// "0x5", "05" or "FF": one byte; nullopt for anything else.
std::optional<std::uint8_t> parseHexByte(std::string_view token) {
    // The prefix is removed only if something follows it; a bare "0x" keeps its 'x' and is
    // rejected below as a non-digit.
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        token.remove_prefix(2);
    }
    // At most two digits remain, so the value cannot exceed 255: "FF" passes, "0x123" does not.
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

// Braces, commas and semicolons count as blanks, so the body of a C array can be pasted as it is.
bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '{' || c == '}' ||
           c == ';';
}

// A short, printable picture of a token for an error line; the file is untrusted.
std::string shown(std::string_view token) {
    std::string text;
    // Cut to 20 characters, with each byte outside printable ASCII shown as '?', so a strange
    // token cannot flood or disturb the terminal.
    for (char c : token.substr(0, 20)) {
        const auto u = static_cast<unsigned char>(c);
        text += (u >= 0x20 && u < 0x7F) ? c : '?';
    }
    return token.size() > 20 ? text + "..." : text;
}

DescriptorTextError lineError(std::size_t line, const std::string& message) {
    return {"line " + std::to_string(line) + ": " + message};
}

// The hex bytes of `text`.
std::variant<std::vector<std::uint8_t>, DescriptorTextError> parseHexList(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::size_t line = 1;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\n') {
            ++line;
        }
        if (isSeparator(c)) {
            ++pos;
        } else if (c == '#' || text.substr(pos, 2) == "//") {
            pos = text.find('\n', pos);  // the newline is counted on the next turn
            pos = pos == std::string_view::npos ? text.size() : pos;
        } else if (text.substr(pos, 2) == "/*") {
            const std::size_t end = text.find("*/", pos + 2);
            if (end == std::string_view::npos) {
                // `line` has not moved yet, so the error names the line where the comment opens.
                return lineError(line, "comment not closed");
            }
            // The jump to the comment's end skips the newline count at the top of the loop, so
            // they are counted here.
            for (std::size_t i = pos; i < end; ++i) {
                line += text[i] == '\n' ? 1 : 0;
            }
            pos = end + 2;
        } else {
            // A token also ends where a comment begins: "05//x" gives 05. It holds at least one
            // character, because separators and comment starts were handled above, so the loop
            // always advances.
            std::size_t end = pos;
            while (end < text.size() && !isSeparator(text[end]) && text[end] != '#' &&
                   text.substr(end, 2) != "//" && text.substr(end, 2) != "/*") {
                ++end;
            }
            const std::string_view token = text.substr(pos, end - pos);
            const auto byte = parseHexByte(token);
            if (!byte) {
                return lineError(line, "not a hex byte: \"" + shown(token) + "\"");
            }
            // Tested before adding, so a list of exactly the maximum length is accepted and the
            // next byte is the error.
            if (bytes.size() == kMaxUsbDescriptorBytes) {
                return lineError(line, "more than " + std::to_string(kMaxUsbDescriptorBytes) +
                                           " bytes, longer than any descriptor");
            }
            bytes.push_back(*byte);
            pos = end;
        }
    }
    if (bytes.empty()) {
        return DescriptorTextError{"no descriptor bytes"};
    }
    return bytes;
}

}  // namespace

std::variant<std::vector<std::uint8_t>, DescriptorTextError> parseDescriptorText(
    std::string_view text) {
    // Editors on Windows start a UTF-8 file with one.
    text = hid::withoutByteOrderMark(text);
    std::size_t lineNumber = 1;
    for (std::size_t start = 0; start < text.size(); ++lineNumber) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end;
        const std::string_view line = text.substr(start, end - start);
        // The first such line decides the result, even with other text before it. A line that ends
        // in '\r' here has at least 3 characters, so the length size - 3 cannot wrap; it drops the
        // two of "R:" and the '\r'.
        if (line.starts_with("R:")) {
            // A recording's descriptor, read as the recording reader does; a CRLF line end
            // is this split's to drop.
            auto read = readDescriptorLine(
                line.substr(2, line.ends_with('\r') ? line.size() - 3 : std::string_view::npos),
                kMaxUsbDescriptorBytes);
            if (auto* error = std::get_if<std::string>(&read)) {
                return lineError(lineNumber, *error);
            }
            return std::get<std::vector<std::uint8_t>>(std::move(read));
        }
        // For a last line without a newline this passes the end of the text, which stops the loop.
        start = end + 1;
    }
    return parseHexList(text);
}

std::variant<std::string, DescriptorTextError> readDescriptorFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return DescriptorTextError{"cannot open"};
    }
    // One byte more than the limit is requested, so an oversized file shows itself without being
    // read whole.
    std::string text(kMaxDescriptorFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case; only
    // badbit means a read error.
    if (in.bad()) {
        return DescriptorTextError{"cannot read"};
    }
    // Cuts the buffer to the bytes actually read, so its zero filling is not parsed as text.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxDescriptorFileBytes) {
        return DescriptorTextError{"is larger than " +
                                   std::to_string(kMaxDescriptorFileBytes / (1024 * 1024)) +
                                   " MiB, more than any descriptor source"};
    }
    return text;
}

}  // namespace recording
