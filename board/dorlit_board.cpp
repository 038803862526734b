/*
 * Converts between the board's LED bits and their pin names, reads the INT1 state out of input
 * data and supplies the report descriptor. Both directions of the pin conversion build on the same
 * port name and first pin, so a name made from bits 0 to 7 parses back to the same bit.
 */
#include "board/dorlit_board.h"

#include <charconv>

#include "platform/hid/text/hex_text.h"

namespace board {
namespace {

constexpr std::string_view kLedPort = "P1";
constexpr int kFirstLedPin = 16;

bool isPortLetter(char c) {
    // The second test is the lower-case form: 'P' - 'A' + 'a' is 'p'.
    return c == kLedPort[0] || c == kLedPort[0] - 'A' + 'a';
}

}  // namespace

std::string usbId() {
    return hid::hexDigits(kVendorId, 4) + ":" + hid::hexDigits(kProductId, 4);
}

std::string pinName(int bit) {
    // The bit is not range-checked here; bit 2 gives 16 + 2, "P1.18".
    return std::string(kLedPort) + "." + std::to_string(kFirstLedPin + bit);
}

bool startsWithLedPort(std::string_view word) {
    return word.size() >= kLedPort.size() && isPortLetter(word[0]) &&
           word.substr(1, kLedPort.size() - 1) == kLedPort.substr(1);
}

std::optional<int> ledBitOfPin(std::string_view name) {
    const std::size_t prefix = kLedPort.size() + 1;
    // The prefix is 3 characters, so "P1." without a number is refused here.
    if (name.size() <= prefix || !startsWithLedPort(name) || name[kLedPort.size()] != '.') {
        return std::nullopt;
    }
    int pin = -1;
    const char* end = name.data() + name.size();
    const auto [stop, failure] = std::from_chars(name.data() + prefix, end, pin);
    // The number must reach the end of the name and lie within 16 to 23: "P1.18x" and "P1.24" both
    // fail.
    if (failure != std::errc{} || stop != end || pin < kFirstLedPin ||
        pin >= kFirstLedPin + kLedCount) {
        return std::nullopt;
    }
    return pin - kFirstLedPin;
}

std::optional<bool> int1Pressed(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || data == nullptr) {
        return std::nullopt;
    }
    return data[0] != 0;
}

const std::vector<std::uint8_t>& reportDescriptor() {
    static const std::vector<std::uint8_t> descriptor{
        0x06, 0x00, 0xFF,  // Usage Page (vendor defined 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
        0x95, 0x01,        //   Report Count (1)
        0x09, 0x02,        //   Usage (2): INT1 state
        0x81, 0x02,        //   Input (Data, Variable, Absolute)
        0x09, 0x03,        //   Usage (3): LED byte
        0x91, 0x02,        //   Output (Data, Variable, Absolute)
        0xC0,              // End Collection
    };
    return descriptor;
}

}  // namespace board
