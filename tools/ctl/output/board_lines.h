#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ctl {

// One attached board as list shows it. Texts are UTF-8 as device_text makes them: a device's
// strings whole.
struct BoardRow {
    std::string path;
    std::string serial;
    std::uint16_t version = 0;  // bcdDevice
};

struct BoardStrings {
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::string interfaceName;  // the interface string (board::kInterfaceStringIndex)
};

// InitiallyPressed and InitiallyReleased: INT1 where a claim starts, which is a starting state
// and no change; StateUnknown where the board does not say, until its first report.
enum class WatchEvent {
    Watching,
    InitiallyPressed,
    InitiallyReleased,
    StateUnknown,
    Pressed,
    Released,
    Unplugged,
    Plugged
};

// bcdDevice as "major.minor", 0x0100 -> "1.00".
std::string versionText(std::uint16_t bcd);

// Every function returns whole lines, each ending in '\n'. Plain text shows device strings
// whole with what a terminal would act on escaped (hid::escapedText), paths with control
// characters masked (hid::printableText); JSON escapes control characters in both.
std::string formatList(const std::vector<BoardRow>& boards, bool json);
std::string formatLeds(const BoardRow& board, std::uint8_t leds, bool json);
std::string formatStrings(const BoardRow& board, const BoardStrings& strings, bool json);
std::string formatWatchEvent(std::chrono::system_clock::time_point when, WatchEvent event,
                             const BoardRow& board, bool json);

}  // namespace ctl
