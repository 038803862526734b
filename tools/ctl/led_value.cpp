/*
 * Converts between the LED byte and the text a user types or reads. The first word decides the
 * form: parseLedValue takes either a single number through parseNumber or a list of pin settings
 * through parsePinSetting, never a mix. Pin settings are gathered bit by bit, and the first bad
 * one ends the parse with its error. pinsOn goes the other way and uses the same pin constants.
 */
#include "tools/ctl/led_value.h"

#include <charconv>

namespace ctl {
namespace {

constexpr int kFirstPin = 16;
// Eight pins fill the std::uint8_t result; bits for more would be lost in the cast.
constexpr int kPinCount = 8;

std::optional<unsigned> parseNumber(const std::string& word) {
    // A bare "0x" is not taken as hex: read as decimal it stops at the x and is refused.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const char* begin = word.data() + (hex ? 2 : 0);
    const char* end = word.data() + word.size();
    unsigned value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    // The unsigned is wider than a byte, so 256 is seen as too large instead of wrapping to 0.
    if (begin == end || error != std::errc{} || stop != end || value > 0xFF) {
        return std::nullopt;
    }
    return value;
}

// Looser than parsePinSetting on purpose of the message: "P17" counts as a pin, so its error
// speaks of pins, not of bytes.
bool looksLikePin(const std::string& word) {
    return word.size() >= 2 && (word[0] == 'P' || word[0] == 'p') && word[1] == '1';
}

// "P1.18=on" -> bit 2 on. Returns the bit index, or -1 with `error` set.
int parsePinSetting(const std::string& word, bool& on, std::string& error) {
    // Without an equals sign substr takes the whole word, so "P1.18" passes as a pin and is
    // refused for its missing state.
    const auto equals = word.find('=');
    const std::string pin = word.substr(0, equals);
    int number = -1;
    if (pin.size() > 3 && (pin[0] == 'P' || pin[0] == 'p') && pin[1] == '1' && pin[2] == '.') {
        const char* begin = pin.data() + 3;
        const char* end = pin.data() + pin.size();
        const auto [stop, failure] = std::from_chars(begin, end, number);
        // "18x" has already stored 18 in number, so it must be reset for the range check to refuse
        // it.
        if (failure != std::errc{} || stop != end) {
            number = -1;
        }
    }
    if (number < kFirstPin || number >= kFirstPin + kPinCount) {
        error = "'" + word + "' names no LED pin (P1.16 to P1.23)";
        return -1;
    }
    // npos + 1 wraps to 0, which would take the whole word as the state.
    const std::string state = equals == std::string::npos ? "" : word.substr(equals + 1);
    if (state == "on" || state == "1") {
        on = true;
    } else if (state == "off" || state == "0") {
        on = false;
    } else {
        error = "'" + word + "': set a pin with =on or =off";
        return -1;
    }
    return number - kFirstPin;
}

}  // namespace

std::optional<std::uint8_t> parseLedValue(std::span<const std::string> words, std::string& error) {
    if (words.empty()) {
        error = "leds needs a value: a byte (0 to 255 or 0x00 to 0xFF) or pins such as P1.18=on";
        return std::nullopt;
    }
    if (!looksLikePin(words[0])) {
        if (words.size() > 1) {
            error = "leds takes one byte or pin settings, not '" + words[1] + "' as well";
            return std::nullopt;
        }
        const auto value = parseNumber(words[0]);
        if (!value) {
            error = "'" + words[0] + "' is not a byte (0 to 255 or 0x00 to 0xFF)";
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(*value);
    }

    unsigned leds = 0;
    // Kept apart from leds because a pin set to off leaves no bit there: "P1.16=off P1.16=on" is
    // caught only through this mask. "P1.18=on P1.16=off" ends with leds 0x04 and seen 0x05.
    unsigned seen = 0;
    for (const std::string& word : words) {
        bool on = false;
        const int bit = parsePinSetting(word, on, error);
        if (bit < 0) {
            return std::nullopt;
        }
        const unsigned mask = 1u << bit;
        if ((seen & mask) != 0) {
            error = "P1." + std::to_string(kFirstPin + bit) + " is set more than once";
            return std::nullopt;
        }
        seen |= mask;
        if (on) {
            leds |= mask;
        }
    }
    return static_cast<std::uint8_t>(leds);
}

std::string pinsOn(std::uint8_t leds) {
    std::string pins;
    // Counts up from bit 0, so the pins come out in ascending order whatever order they were set
    // in: 0x81 gives "P1.16 P1.23".
    for (int bit = 0; bit < kPinCount; ++bit) {
        if ((leds & (1u << bit)) != 0) {
            pins += (pins.empty() ? "P1." : " P1.") + std::to_string(kFirstPin + bit);
        }
    }
    return pins.empty() ? "none" : pins;
}

}  // namespace ctl
