#include "tools/ctl/output/board_lines.h"

#include <algorithm>
#include <optional>

#include "platform/hid/text/hex_text.h"
#include "platform/hid/text/printable_text.h"
#include "tools/ctl/input/led_value.h"
#include "tools/ctl/output/json_text.h"
#include "tools/ctl/output/timestamp.h"

namespace ctl {
namespace {

std::string boardJsonFields(const BoardRow& board) {
    return "\"path\":" + jsonString(board.path) + ",\"serial\":" + jsonString(board.serial);
}

std::string padded(const std::string& text, std::size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

const char* eventName(WatchEvent event) {
    switch (event) {
        case WatchEvent::Watching:
            return "watching";
        case WatchEvent::InitiallyPressed:
        case WatchEvent::InitiallyReleased:
        case WatchEvent::StateUnknown:
            return "state";
        case WatchEvent::Pressed:
            return "pressed";
        case WatchEvent::Released:
            return "released";
        case WatchEvent::Unplugged:
            return "unplugged";
        case WatchEvent::Plugged:
            return "plugged";
    }
    return "";
}

// INT1 as an event shows it, pressed or not; nullopt for the events about the board.
std::optional<bool> int1Of(WatchEvent event) {
    switch (event) {
        case WatchEvent::InitiallyPressed:
        case WatchEvent::Pressed:
            return true;
        case WatchEvent::InitiallyReleased:
        case WatchEvent::Released:
            return false;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::string versionText(std::uint16_t bcd) {
    // Binary-coded decimal: each hex digit is a decimal one.
    return hid::hexDigits(bcd >> 8u, 1, hid::HexCase::Lower) + "." +
           hid::hexDigits(bcd & 0xFFu, 2, hid::HexCase::Lower);
}

std::string formatList(const std::vector<BoardRow>& boards, bool json) {
    if (json) {
        std::string out = "[";
        for (const BoardRow& board : boards) {
            out += (out.size() > 1 ? "," : "") + std::string("{") + boardJsonFields(board) +
                   ",\"version\":" + jsonString(versionText(board.version)) + "}";
        }
        return out + "]\n";
    }
    std::size_t pathWidth = 4;
    std::size_t serialWidth = 6;
    for (const BoardRow& board : boards) {
        pathWidth = std::max(pathWidth, hid::printableText(board.path).size());
        serialWidth = std::max(serialWidth, hid::printableText(board.serial).size());
    }
    std::string out =
        padded("PATH", pathWidth) + "  " + padded("SERIAL", serialWidth) + "  VERSION\n";
    for (const BoardRow& board : boards) {
        out += padded(hid::printableText(board.path), pathWidth) + "  " +
               padded(hid::printableText(board.serial), serialWidth) + "  " +
               versionText(board.version) + "\n";
    }
    return out;
}

std::string formatLeds(const BoardRow& board, std::uint8_t leds, bool json) {
    if (json) {
        return "{" + boardJsonFields(board) + ",\"leds\":" + std::to_string(leds) + "}\n";
    }
    return hid::printableText(board.path) + ": LEDs " + hid::hexNumber(leds, 2) +
           " (on: " + pinsOn(leds) + ")\n";
}

std::string formatStrings(const BoardRow& board, const BoardStrings& strings, bool json) {
    if (json) {
        return "{\"path\":" + jsonString(board.path) +
               ",\"manufacturer\":" + jsonString(strings.manufacturer) +
               ",\"product\":" + jsonString(strings.product) +
               ",\"serial\":" + jsonString(strings.serial) +
               ",\"interface\":" + jsonString(strings.interfaceName) + "}\n";
    }
    return "Manufacturer:  " + hid::printableText(strings.manufacturer) + "\n" +
           "Product:       " + hid::printableText(strings.product) + "\n" +
           "Serial number: " + hid::printableText(strings.serial) + "\n" +
           "Interface:     " + hid::printableText(strings.interfaceName) + "\n";
}

std::string formatWatchEvent(std::chrono::system_clock::time_point when, WatchEvent event,
                             const BoardRow& board, bool json) {
    const std::string time = utcTimestamp(when);
    if (json) {
        std::string out = "{\"time\":\"" + time + "\",\"event\":\"" + eventName(event) + "\"";
        if (const auto pressed = int1Of(event)) {
            out += std::string(",\"int1\":") + (*pressed ? "true" : "false");
        } else if (event == WatchEvent::StateUnknown) {
            out += ",\"int1\":null";
        } else {
            out += "," + boardJsonFields(board);
        }
        return out + "}\n";
    }
    switch (event) {
        case WatchEvent::InitiallyPressed:
            return time + " state INT1 pressed\n";
        case WatchEvent::InitiallyReleased:
            return time + " state INT1 not pressed\n";
        case WatchEvent::StateUnknown:
            return time + " state unknown\n";
        case WatchEvent::Pressed:
            return time + " INT1 pressed\n";
        case WatchEvent::Released:
            return time + " INT1 not pressed\n";
        case WatchEvent::Watching:
            return time + " watching " + hid::printableText(board.path) + " (serial " +
                   hid::printableText(board.serial) + ")\n";
        case WatchEvent::Unplugged:
            return time + " unplugged " + hid::printableText(board.path) + "\n";
        case WatchEvent::Plugged:
            return time + " plugged " + hid::printableText(board.path) + " (serial " +
                   hid::printableText(board.serial) + ")\n";
    }
    return {};
}

}  // namespace ctl
