#include "tools/ctl/ctl_options.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "board/dorlit_board.h"
#include "tools/ctl/led_value.h"

namespace ctl {
namespace {

constexpr long long kMaxMilliseconds = 24LL * 60 * 60 * 1000;

std::optional<Command> commandNamed(const std::string& word) {
    if (word == "list") {
        return Command::List;
    }
    if (word == "leds") {
        return Command::Leds;
    }
    if (word == "watch") {
        return Command::Watch;
    }
    if (word == "strings") {
        return Command::Strings;
    }
    if (word == "script") {
        return Command::Script;  // for test rigs: command lines from standard input
    }
    return std::nullopt;
}

std::optional<unsigned> parseCount(const std::string& text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value == 0 || value > 1000000000) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::chrono::milliseconds> parseSeconds(const std::string& text) {
    const auto dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if ((whole.empty() && fraction.empty()) || fraction.size() > 3 ||
        (dot != std::string::npos && fraction.empty()) ||
        !std::all_of(whole.begin(), whole.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !std::all_of(fraction.begin(), fraction.end(),
                     [](char c) { return c >= '0' && c <= '9'; }) ||
        whole.size() > 6) {
        return std::nullopt;
    }
    long long milliseconds = whole.empty() ? 0 : std::stoll(whole) * 1000;
    std::string thousandths = fraction;
    thousandths.resize(3, '0');
    milliseconds += std::stoll(thousandths);
    if (milliseconds <= 0 || milliseconds > kMaxMilliseconds) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(milliseconds);
}

std::variant<CtlOptions, UsageError> parseArguments(const std::vector<std::string>& arguments) {
    if (std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) {
            return a == "--help" || a == "-h";
        }) != arguments.end()) {
        CtlOptions help;
        help.command = Command::Help;
        return help;
    }
    if (std::find(arguments.begin(), arguments.end(), "--version") != arguments.end()) {
        CtlOptions version;
        version.command = Command::Version;
        return version;
    }

    CtlOptions options;
    std::optional<Command> command;
    std::vector<std::string> words;  // after the command
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        std::optional<std::string> attached;  // --name=value
        if (argument.rfind("--", 0) == 0) {
            if (const auto equals = argument.find('='); equals != std::string::npos) {
                attached = argument.substr(equals + 1);
                argument.resize(equals);
            }
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (attached) {
                return attached;
            }
            if (i + 1 >= arguments.size()) {
                return std::nullopt;
            }
            return arguments[++i];
        };

        if (argument == "--json") {
            if (attached) {
                return UsageError{"--json takes no value"};
            }
            options.json = true;
        } else if (argument == "--raw") {
            if (attached) {
                return UsageError{"--raw takes no value"};
            }
            options.raw = true;
        } else if (argument == "--serial") {
            const auto text = value();
            if (!text || text->empty()) {
                return UsageError{"--serial needs a serial number"};
            }
            options.serial = *text;
        } else if (argument == "--path") {
            const auto text = value();
            if (!text || text->empty()) {
                return UsageError{"--path needs a device path"};
            }
            options.path = *text;
        } else if (argument == "--count") {
            const auto text = value();
            if (!text) {
                return UsageError{"--count needs a number"};
            }
            options.count = parseCount(*text);
            if (!options.count) {
                return UsageError{"--count '" + *text + "' is not a whole number from 1"};
            }
        } else if (argument == "--timeout" || argument == "--wait") {
            const auto text = value();
            if (!text) {
                return UsageError{argument + " needs a number of seconds"};
            }
            const auto seconds = parseSeconds(*text);
            if (!seconds) {
                return UsageError{argument + " '" + *text +
                                  "' is not a number of seconds above 0 (at most 86400)"};
            }
            if (argument == "--timeout") {
                options.timeout = *seconds;
            } else {
                options.wait = *seconds;
            }
        } else if (argument.size() > 1 && argument[0] == '-' &&
                   !(command == Command::Leds && argument[1] != '-')) {
            // (After leds, "-1" goes on as a bad LED value rather than an unknown option.)
            return UsageError{"unknown option '" + argument + "'"};
        } else if (!command) {
            command = commandNamed(argument);
            if (!command) {
                return UsageError{"unknown command '" + argument +
                                  "' (list, leds, watch or strings)"};
            }
        } else {
            words.push_back(arguments[i]);
        }
    }

    if (!command) {
        return UsageError{"no command given (list, leds, watch or strings); see --help"};
    }
    options.command = *command;
    if (options.command == Command::Leds) {
        std::string error;
        const auto leds = parseLedValue(words, error);
        if (!leds) {
            return UsageError{error};
        }
        options.leds = *leds;
    } else if (!words.empty()) {
        return UsageError{"unexpected argument '" + words.front() + "'"};
    }
    if (options.serial && options.path) {
        return UsageError{"--serial and --path both pick a board; give one of them"};
    }
    if (options.raw && options.command != Command::Strings) {
        return UsageError{"--raw applies to strings only"};
    }
    if (options.command != Command::Watch && (options.count || options.timeout)) {
        return UsageError{std::string(options.count ? "--count" : "--timeout") +
                          " applies to watch only"};
    }
    return options;
}

const char* usageText() {
    // Built once: the board's identity and string index come from board/.
    static const std::string text =
        "usage: dorlit-ctl [options] COMMAND\n"
        "Talks to Dorlit boards (USB HID " +
        board::usbId() +
        ") from the command line.\n"
        "\n"
        "Commands:\n"
        "  list               every attached board: path, serial number, version\n"
        "  leds VALUE         set the eight LEDs: a byte (0 to 255 or 0x00 to 0xFF, bit k\n"
        "                     is P1.(16+k)) or pins such as P1.18=on P1.16=off, all others\n"
        "                     off\n"
        "  watch              INT1's state when the board's first report comes, then one\n"
        "                     line with a time stamp per INT1 change (and per unplug or\n"
        "                     plug) until Ctrl+C, SIGTERM, --count, --timeout or a closed\n"
        "                     pipe\n"
        "  strings            manufacturer, product, serial number and interface (" +
        std::to_string(board::kInterfaceStringIndex) +
        ")\n"
        "                     as the window shows them; with --raw as the device answers,\n"
        "                     without the check of the serial number against the\n"
        "                     language list (for systems that cannot read that list)\n"
        "\n"
        "Options:\n"
        "  --serial S         use the board with serial number S, refused where more than\n"
        "                     one board has it (without --serial or --path: the first)\n"
        "  --path P           use the board at device path P, as list shows it\n"
        "  --json             JSON output (watch: one object per line)\n"
        "  --count N          watch: end after N INT1 changes (the state at the start, and\n"
        "                     after a replug, is no change)\n"
        "  --timeout S        watch: end after S seconds\n"
        "  --wait S           wait up to S seconds for a board to be plugged in\n"
        "  --help, --version\n"
        "\n"
        "Exit status: 0 success, 1 I/O error (also a failed write of standard output),\n"
        "2 usage error (also a --serial that more than one board has), 3 no board found,\n"
        "4 watch --timeout passed before --count changes.\n";
    return text.c_str();
}

}  // namespace ctl
