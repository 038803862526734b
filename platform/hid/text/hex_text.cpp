/*
 * Builds hex text digit by digit, with one helper choosing the letters for numbers and bytes
 * alike.
 */
#include "platform/hid/text/hex_text.h"

#include <algorithm>

namespace hid {
namespace {

char digit(std::uint32_t nibble, HexCase letters) {
    static constexpr char kUpper[] = "0123456789ABCDEF";
    static constexpr char kLower[] = "0123456789abcdef";
    // The mask keeps the low four bits, so callers pass a value without trimming it.
    return (letters == HexCase::Upper ? kUpper : kLower)[nibble & 0xFu];
}

}  // namespace

std::string hexDigits(std::uint32_t value, int width, HexCase letters) {
    // Digits come lowest first, so padding goes at the end before the reversal: 0x4CC at width 4
    // builds "CC40", then "04CC". The do loop gives zero its one digit.
    std::string text;
    do {
        text += digit(value, letters);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(text.size()) < width) {
        text.append(static_cast<std::size_t>(width) - text.size(), '0');
    }
    std::reverse(text.begin(), text.end());
    return text;
}

std::string hexNumber(std::uint32_t value, int width, HexCase letters) {
    return "0x" + hexDigits(value, width, letters);
}

std::string hexBytes(std::span<const std::uint8_t> bytes, HexCase letters,
                     std::string_view separator) {
    std::string text;
    text.reserve(bytes.size() * (2 + separator.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += digit(bytes[i] >> 4, letters);
        text += digit(bytes[i], letters);
    }
    return text;
}

}  // namespace hid
