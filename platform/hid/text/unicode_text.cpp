/*
 * Converts between UTF-8 and UTF-16 one character at a time: a decoder takes a code point and
 * moves the position on, and an append function writes it in the other form. Malformed input never
 * stops a conversion; it becomes U+FFFD.
 */
#include "platform/hid/text/unicode_text.h"

#include <cstdint>
#include <utility>

namespace hid {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character that starts at `at` and its length in bytes; {U+FFFD, 1} where no valid
// sequence starts there.
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // For example, E0 80 80 would be an overlong zero and ED A0 80 a surrogate; both fail on
        // their second byte.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {kReplacementCharacter, 1};
    }
    if (text.size() - at < length) {
        return {kReplacementCharacter, 1};
    }
    // Keeps the lead's payload bits: the mask is 0x1F for two bytes, 0x0F for three and 0x07 for
    // four.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[at + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
            // Using up just the lead lets decoding resume at the next byte, so E2 82 41 gives two
            // U+FFFD and then "A", which is not swallowed.
            return {kReplacementCharacter, 1};
        }
        code = (code << 6) | (next & 0x3F);
    }
    return {code, length};
}

}  // namespace

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Needs `at` inside the text and moves it by one or two units. D83D DE00 gives 0x10000 + 0xF400 +
// 0x200 = U+1F600; a lone surrogate comes back unchanged for the caller to handle.
char32_t takeUtf16(std::u16string_view utf16, std::size_t& at) {
    const char32_t unit = utf16[at++];
    if (isHighSurrogate(unit) && at < utf16.size() && isLowSurrogate(utf16[at])) {
        return 0x10000 + ((unit - 0xD800) << 10) + (utf16[at++] - 0xDC00);
    }
    return unit;
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
        return;
    }
    // The number of bytes after the lead, which also picks the lead's marker bits. U+20AC has 2:
    // E2, then 82 and AC.
    const int trailing = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    constexpr unsigned char kLeads[] = {0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(kLeads[trailing] | (code >> (6 * trailing)));
    for (int shift = 6 * (trailing - 1); shift >= 0; shift -= 6) {
        out += static_cast<char>(0x80 | ((code >> shift) & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
        return;
    }
    // The offset above 0x10000 is split into ten bits each: U+1F600 leaves 0xF600, giving D83D and
    // DE00.
    out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
}

std::string_view withoutByteOrderMark(std::string_view text) {
    return text.starts_with(kUtf8ByteOrderMark) ? text.substr(kUtf8ByteOrderMark.size()) : text;
}

std::string_view utf8Prefix(std::string_view utf8, std::size_t bytes) {
    if (utf8.size() <= bytes) {
        return utf8;
    }
    // Back from the cut over continuation bytes (10xxxxxx) to the start of their character.
    std::size_t end = bytes;
    // The text is longer than the cut, so utf8[end] exists. Cutting 61 E2 82 AC at 3 steps back to
    // 1 and keeps only "a".
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
        --end;
    }
    return utf8.substr(0, end);
}

std::string utf8FromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size();) {
        const char32_t code = takeUtf16(utf16, i);
        appendUtf8(out,
                   isHighSurrogate(code) || isLowSurrogate(code) ? kReplacementCharacter : code);
    }
    return out;
}

std::u16string utf16FromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto [code, length] = decodeUtf8(utf8, i);
        i += length;
        appendUtf16(out, code);
    }
    return out;
}

}  // namespace hid
