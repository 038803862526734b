/*
 * Converts paths between UTF-16 and UTF-8 one code point at a time, letting surrogate values
 * through in both directions.
 */
#include "platform/hid/windows/wide_path.h"

#include <cstdint>

#include "platform/hid/text/unicode_text.h"

namespace hid::windows {

std::string pathToUtf8(std::u16string_view path) {
    std::string out;
    out.reserve(path.size());
    // The loop has no step of its own; takeUtf16 moves `i` on.
    for (std::size_t i = 0; i < path.size();) {
        appendUtf8(out, takeUtf16(path, i));  // a lone surrogate goes out as its own three bytes
    }
    return out;
}

std::u16string pathFromUtf8(std::string_view path) {
    std::u16string out;
    out.reserve(path.size());
    std::size_t i = 0;
    while (i < path.size()) {
        const auto lead = static_cast<std::uint8_t>(path[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The lead byte gives its low bits, and each further byte adds six: E2 82 AC goes 0x2,
        // 0x82, 0x20AC.
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        // Rules out stray continuation bytes and the leads C0, C1 and F5 upwards, which UTF-8 does
        // not use.
        bool valid = lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4);
        if (valid && i + length > path.size()) {
            valid = false;
        }
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(path[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            out += u'\uFFFD';  // not from pathToUtf8; such a path names no device
            // Just one byte is skipped, so decoding resumes at the next possible lead.
            ++i;
            continue;
        }
        appendUtf16(out, code);
        i += length;
    }
    return out;
}

}  // namespace hid::windows
