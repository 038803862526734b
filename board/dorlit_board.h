#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/hid/hid_backend.h"

// The Dorlit evaluation board, as every part of the host knows it. Nothing else spells its IDs,
// its report layout, its pin names or its string index.
namespace board {

// The USB identity, the only thing a board is recognised by.
inline constexpr std::uint16_t kVendorId = 0x04CC;
inline constexpr std::uint16_t kProductId = 0x1235;
// The release number (bcdDevice) that the simulated and the virtual board report.
inline constexpr std::uint16_t kReleaseNumber = 0x0100;

// Whether a device of these IDs is a Dorlit board.
constexpr bool isBoard(std::uint16_t vendorId, std::uint16_t productId) {
    return vendorId == kVendorId && productId == kProductId;
}

// The identity as people write it: "04CC:1235".
std::string usbId();

// The string descriptor that names the board's interface.
inline constexpr std::uint8_t kInterfaceStringIndex = 86;

// The eight LEDs: bit k of the LED byte drives the LED on port pin P1.(16 + k).
inline constexpr int kLedCount = 8;

// The pin of LED bit `bit` (0 to 7): "P1.16" for bit 0.
std::string pinName(int bit);

// Whether `word` starts with the LED port's name "P1" (the letter in either case), as every pin
// name does.
bool startsWithLedPort(std::string_view word);

// The LED bit of a pin name: 2 for "P1.18" or "p1.18"; nullopt for anything that names no LED.
std::optional<int> ledBitOfPin(std::string_view name);

// The output report, whole: the report ID 0x00 (the board numbers no reports), then the LED byte.
using OutputReport = std::array<std::uint8_t, 2>;
constexpr OutputReport ledReport(std::uint8_t leds) {
    return {0x00, leds};
}

// The INT1 state in the data of an input report (the bytes after the report ID): pressed while
// the first byte is not 0. nullopt for a report without a data byte, which carries no state.
std::optional<bool> int1Pressed(const std::uint8_t* data, std::size_t size);

// The firmware's report descriptor: one vendor-defined byte in (INT1) and one out (the LEDs),
// no report IDs.
const std::vector<std::uint8_t>& reportDescriptor();
// The report lengths that the HID services state for it, report-ID byte included.
inline constexpr std::uint16_t kInputReportLength = 2;
inline constexpr std::uint16_t kOutputReportLength = 2;
static_assert(std::tuple_size_v<OutputReport> == kOutputReportLength);

// The strings of the simulated and the virtual board (a real board gives its own).
inline constexpr std::string_view kManufacturer = "Tolvane";
inline constexpr std::string_view kProduct = "Dorlit Evaluation Board";
inline constexpr std::string_view kSerialNumber = "DORLIT-0001";
inline constexpr std::string_view kInterfaceName = "Dorlit HID Interface";

// The udev rule that grants the logged-in user access to the board's hidraw node; the Debian
// package installs it.
inline constexpr std::string_view kUdevRuleFile = "70-dorlit-board.rules";

// The hint that `program` gives when a board is present but the system refuses to open it:
// what grants access on this system (Linux: the udev rule). Defined per system
// (access_advice_<system>.cpp).
hid::AccessHint accessHint(std::string program);

// What the user is told, in the window's box and in dorlit-ctl's error line, when the board at
// `node` may not be opened for reading and writing: what grants access on this system (Linux:
// the udev rule; Windows: no other program holding the board), and that the board must be
// plugged in again afterwards. One line; `node` is taken as it is. Defined per system.
std::string accessDeniedText(std::string_view node);

}  // namespace board
