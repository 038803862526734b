/*
 * Builds the output for board lists, LED values, device strings and watch events, each as text or
 * as JSON. The functions only return strings; writing them is left to the caller. The JSON
 * branches put device strings in as they are, while the text branches pass them through shown and
 * paths through printableText. boardJson gives the list, LED and watch lines the same path and
 * serial keys.
 */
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

Json boardJson(const BoardRow& board) {
    return {{"path", board.path}, {"serial", board.serial}};
}

// Columns in characters, not bytes, so that a serial number in another script keeps them
// (UTF-8's continuation bytes, 10xxxxxx, belong to the character before them).
std::size_t characters(const std::string& text) {
    // A two-byte character such as 0xC3 0xA9 counts once: the first byte masks to 0xC0, the second
    // to 0x80.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

// Text wider than the column is returned whole. The comparison also keeps the unsigned subtraction
// from wrapping to a huge count.
std::string padded(const std::string& text, std::size_t width) {
    const std::size_t used = characters(text);
    return text + std::string(width > used ? width - used : 0, ' ');
}

// A device's string in plain text: whole, with what a terminal would act on escaped.
std::string shown(const std::string& deviceString) {
    return hid::escapedText(deviceString);
}

// Three events share the name "state"; in JSON the int1 field tells them apart as true, false or
// null.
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
        // StateUnknown lands here too, although it concerns INT1, so formatWatchEvent has to test
        // for it separately.
        default:
            return std::nullopt;
    }
}

}  // namespace

// The high byte is the part before the point and the low byte the two digits after it: 0x0123
// gives "1.23".
std::string versionText(std::uint16_t bcd) {
    // Binary-coded decimal: each hex digit is a decimal one.
    return hid::hexDigits(bcd >> 8u, 1, hid::HexCase::Lower) + "." +
           hid::hexDigits(bcd & 0xFFu, 2, hid::HexCase::Lower);
}

std::string formatList(const std::vector<BoardRow>& boards, bool json) {
    if (json) {
        // Made an array at once, so that no boards still give an array.
        Json list = Json::array();
        for (const BoardRow& board : boards) {
            Json row = boardJson(board);
            row["version"] = versionText(board.version);
            list.push_back(std::move(row));
        }
        return jsonLine(list);
    }
    // The widths of the headings PATH and SERIAL, the least each column needs. With no boards the
    // text is the heading line alone.
    std::size_t pathWidth = 4;
    std::size_t serialWidth = 6;
    for (const BoardRow& board : boards) {
        // Measured on the text as printed below, since escaping can lengthen it; the two loops
        // must use the same conversions or the columns shift.
        pathWidth = std::max(pathWidth, characters(hid::printableText(board.path)));
        serialWidth = std::max(serialWidth, characters(shown(board.serial)));
    }
    std::string out =
        padded("PATH", pathWidth) + "  " + padded("SERIAL", serialWidth) + "  VERSION\n";
    for (const BoardRow& board : boards) {
        out += padded(hid::printableText(board.path), pathWidth) + "  " +
               padded(shown(board.serial), serialWidth) + "  " + versionText(board.version) + "\n";
    }
    return out;
}

std::string formatLeds(const BoardRow& board, std::uint8_t leds, bool json) {
    if (json) {
        Json line = boardJson(board);
        // JSON carries the byte as a number and leaves out the pin names, which the text form
        // derives through pinsOn.
        line["leds"] = leds;
        return jsonLine(line);
    }
    return hid::printableText(board.path) + ": LEDs " + hid::hexNumber(leds, 2) +
           " (on: " + pinsOn(leds) + ")\n";
}

std::string formatStrings(const BoardRow& board, const BoardStrings& strings, bool json) {
    if (json) {
        // The serial number comes from strings, not from board.serial, which can be empty where it
        // was not read. Only the path is taken from the board, and the text form leaves it out.
        return jsonLine({{"path", board.path},
                         {"manufacturer", strings.manufacturer},
                         {"product", strings.product},
                         {"serial", strings.serial},
                         {"interface", strings.interfaceName}});
    }
    return "Manufacturer:  " + shown(strings.manufacturer) + "\n" +
           "Product:       " + shown(strings.product) + "\n" +
           "Serial number: " + shown(strings.serial) + "\n" +
           "Interface:     " + shown(strings.interfaceName) + "\n";
}

std::string formatWatchEvent(std::chrono::system_clock::time_point when, WatchEvent event,
                             const BoardRow& board, bool json) {
    const std::string time = utcTimestamp(when);
    if (json) {
        Json line = {{"time", time}, {"event", eventName(event)}};
        // Tests whether there is a value, not what it is: a released button holds false and still
        // takes this branch.
        if (const auto pressed = int1Of(event)) {
            line["int1"] = *pressed;
        } else if (event == WatchEvent::StateUnknown) {
            // An explicit null keeps the key in every "state" line, so a reader can tell an
            // unknown state from an event that has none.
            line["int1"] = nullptr;
        } else {
            // Merges path and serial into the line for Watching, Unplugged and Plugged. INT1
            // events name no board in either form.
            line.update(boardJson(board));
        }
        return jsonLine(line);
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
                   shown(board.serial) + ")\n";
        // The text names the path only, while the JSON line for the same event also has the serial
        // number.
        case WatchEvent::Unplugged:
            return time + " unplugged " + hid::printableText(board.path) + "\n";
        case WatchEvent::Plugged:
            return time + " plugged " + hid::printableText(board.path) + " (serial " +
                   shown(board.serial) + ")\n";
    }
    // Reached only by a value outside the enum, which gives no line at all.
    return {};
}

}  // namespace ctl
