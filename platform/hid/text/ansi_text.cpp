#include "platform/hid/text/ansi_text.h"

#include <array>
#include <cstdint>

#include "platform/hid/text/unicode_text.h"

namespace hid {
namespace {

// Windows-1252 bytes 0x80..0x9F; the other bytes map to the code point of the same value.
// The five bytes without a character of their own (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their
// C1 control, as in the system's table, so that they survive a round trip.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

constexpr char kReplacement = '?';

char toAnsi(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        return static_cast<char>(character);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == character) {
            return static_cast<char>(0x80 + i);
        }
    }
    return kReplacement;
}

}  // namespace

std::string WideToAnsi(std::u16string_view wide) {
    std::string narrow;
    narrow.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i];
        if (isHighSurrogate(unit) && i + 1 < wide.size() && isLowSurrogate(wide[i + 1])) {
            // A character beyond the basic plane: never in the code page, one '?' for the pair.
            narrow.push_back(kReplacement);
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            narrow.push_back(kReplacement);
        } else {
            narrow.push_back(toAnsi(unit));
        }
    }
    return narrow;
}

std::u16string AnsiToWide(std::string_view narrow) {
    std::u16string wide;
    wide.reserve(narrow.size());
    for (const char c : narrow) {
        const auto byte = static_cast<std::uint8_t>(c);
        wide.push_back(byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t{byte});
    }
    return wide;
}

}  // namespace hid
