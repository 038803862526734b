/*
 * Converts between the words of the leds command and the byte that holds the LED states, one bit
 * for each pin. The first word decides the form: if it starts like an LED port, every word must be
 * a pin setting, otherwise it must be the only word and a number. Failures return nullopt with
 * `error` filled in. pinsOn goes the other way and names the pins whose bits are set.
 */
#include "tools/ctl/input/led_value.h"

#include <charconv>

#include "board/dorlit_board.h"

namespace ctl {
namespace {

// "0x1F" gives 31, "010" is decimal and gives 10, and "256" is refused. A bare "0x" is too short
// to count as hex, so it is read as decimal, stops at the 'x' and fails.
std::optional<unsigned> parseNumber(const std::string& word) {
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const char* begin = word.data() + (hex ? 2 : 0);
    const char* end = word.data() + word.size();
    unsigned value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    if (begin == end || error != std::errc{} || stop != end || value > 0xFF) {
        return std::nullopt;
    }
    return value;
}

// "P1.18=on" -> bit 2 on. Returns the bit index, or -1 with `error` set.
int parsePinSetting(const std::string& word, bool& on, std::string& error) {
    // Without '=' this is npos, so the whole word is looked up as a pin. A known pin then fails
    // below for its missing state, and an unknown one gets the error about pins.
    const auto equals = word.find('=');
    const std::optional<int> bit = board::ledBitOfPin(std::string_view(word).substr(0, equals));
    if (!bit) {
        error = "'" + word + "' names no LED pin (" + board::pinName(0) + " to " +
                board::pinName(board::kLedCount - 1) + ")";
        return -1;
    }
    const std::string state = equals == std::string::npos ? "" : word.substr(equals + 1);
    if (state == "on" || state == "1") {
        on = true;
    } else if (state == "off" || state == "0") {
        on = false;
    } else {
        error = "'" + word + "': set a pin with =on or =off";
        return -1;
    }
    return *bit;
}

}  // namespace

std::optional<std::uint8_t> parseLedValue(std::span<const std::string> words, std::string& error) {
    if (words.empty()) {
        error = "leds needs a value: a byte (0 to 255 or 0x00 to 0xFF) or pins such as " +
                board::pinName(2) + "=on";
        return std::nullopt;
    }
    if (!board::startsWithLedPort(words[0])) {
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

    // Starts from all off, so pins that are not named end up off: "P1.18=on" alone gives 1 << 2 =
    // 4.
    unsigned leds = 0;
    // Kept apart from `leds` because a pin set to off leaves no bit there. With it, "P1.18=off
    // P1.18=on" is refused too, instead of the last word winning.
    unsigned seen = 0;
    for (const std::string& word : words) {
        bool on = false;
        const int bit = parsePinSetting(word, on, error);
        if (bit < 0) {
            return std::nullopt;
        }
        const unsigned mask = 1u << bit;
        if ((seen & mask) != 0) {
            error = board::pinName(bit) + " is set more than once";
            return std::nullopt;
        }
        seen |= mask;
        if (on) {
            leds |= mask;
        }
    }
    return static_cast<std::uint8_t>(leds);
}

// Lists pins from the lowest bit up: 0x05 gives the names of bits 0 and 2 with a space between
// them, and 0 gives "none".
std::string pinsOn(std::uint8_t leds) {
    std::string pins;
    for (int bit = 0; bit < board::kLedCount; ++bit) {
        if ((leds & (1u << bit)) != 0) {
            pins += (pins.empty() ? "" : " ") + board::pinName(bit);
        }
    }
    return pins.empty() ? "none" : pins;
}

}  // namespace ctl
