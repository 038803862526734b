/*
 * Makes text fit for display by scanning its bytes for control characters and replacing or
 * escaping them; the excerpt first cuts between characters, then uses the replacing form.
 */
#include "platform/hid/text/printable_text.h"

#include "platform/hid/text/hex_text.h"

namespace hid {
namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
// U+0080..U+009F, the C1 controls (CSI among them): 0xC2 followed by 0x80..0x9F in UTF-8.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9F;

}  // namespace

std::string printableText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // Zero at the end of the text lies outside the C1 range, so a final lone 0xC2 is copied as
        // it is.
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (byte < kFirstPrintable || byte == kDelete) {
            out += '?';
        } else if (byte == kC1Lead && next >= kFirstC1 && next <= kLastC1) {
            out += '?';
            // Skips the second byte, so the pair yields one '?' and no stray continuation byte.
            ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

std::string escapedText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (byte < kFirstPrintable || byte == kDelete) {
            out += "\\x" + hexDigits(byte, 2, HexCase::Lower);
        } else if (byte == kC1Lead && next >= kFirstC1 && next <= kLastC1) {
            out += "\\u" + hexDigits(next, 4, HexCase::Lower);
            ++i;
        } else if (byte == '\\') {
            out += "\\\\";
        } else {
            out += utf8[i];
        }
    }
    return out;
}

std::string printableExcerpt(std::string_view utf8, std::size_t characters) {
    // Counts the characters begun so far. The cut comes where one more would begin: "abc" with 2
    // gives "ab...", while "ab" ends first and gets no dots.
    std::size_t started = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Continuation bytes (10xxxxxx) belong to the character before them.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && started++ == characters) {
            return printableText(utf8.substr(0, i)) + "...";
        }
    }
    return printableText(utf8);
}

}  // namespace hid
