#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ctl {

enum class Command { List, Leds, Watch, Strings, Help, Version, Script };

struct CtlOptions {
    Command command = Command::Help;
    std::uint8_t leds = 0;              // leds
    std::optional<std::string> serial;  // --serial: only the board with this serial number
    std::optional<std::string> path;    // --path: only the board at this device path
    bool json = false;                  // --json
    bool raw = false;                   // strings --raw: the device's answers, no serial check
    std::optional<unsigned> count;      // watch --count: end after this many INT1 changes
    std::optional<std::chrono::milliseconds> timeout;  // watch --timeout
    std::chrono::milliseconds wait{0};  // --wait: how long to wait for a board to appear
};

struct UsageError {
    std::string message;  // one line, without the program name
};

// The command line without the program name. --help and --version win over everything else;
// any other mistake is a UsageError, found before anything touches a device.
std::variant<CtlOptions, UsageError> parseArguments(const std::vector<std::string>& arguments);

// Seconds as given to --timeout and --wait: a decimal number, up to millisecond precision,
// above 0 and at most a day.
std::optional<std::chrono::milliseconds> parseSeconds(const std::string& text);

const char* usageText();

}  // namespace ctl
