#include "tools/ctl/ctl_options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "board/dorlit_board.h"
#include "tools/ctl/command_table.h"
#include "tools/ctl/commands/help_command.h"
#include "tools/ctl/commands/version_command.h"
#include "tools/ctl/ctl_command.h"

namespace ctl {
namespace {

constexpr long long kMaxMilliseconds = 24LL * 60 * 60 * 1000;

const OptionSpec* findOption(const std::vector<OptionSpec>& specs, const std::string& name) {
    const auto found = std::find_if(specs.begin(), specs.end(),
                                    [&](const OptionSpec& option) { return option.name == name; });
    return found == specs.end() ? nullptr : &*found;
}

// The first row that declares option `name`, or nullptr. Rows that share an option give it
// the same kind of value.
const CommandEntry* ownerOf(const std::vector<CommandEntry>& table, const std::string& name) {
    const auto found = std::find_if(table.begin(), table.end(), [&](const CommandEntry& entry) {
        return findOption(entry.options, name) != nullptr;
    });
    return found == table.end() ? nullptr : &*found;
}

// "a, b or c": the names of the rows that `picked` keeps.
template <typename Keep>
std::string rowNames(const std::vector<CommandEntry>& table, const char* last, Keep picked) {
    std::vector<std::string> names;
    for (const CommandEntry& entry : table) {
        if (picked(entry)) {
            names.push_back(entry.name);
        }
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + names[i];
    }
    return text;
}

std::string commandNames(const std::vector<CommandEntry>& table) {
    return rowNames(table, " or ", [](const CommandEntry&) { return true; });
}

// "watch and record": the commands that take option `name`.
std::string ownerNames(const std::vector<CommandEntry>& table, const std::string& name) {
    return rowNames(table, " and ", [&](const CommandEntry& entry) {
        return findOption(entry.options, name) != nullptr;
    });
}

std::optional<UsageError> applyCommonOption(CommonOptions& options, const std::string& name,
                                            const std::string& value) {
    if (name == "--json") {
        options.json = true;
    } else if (name == "--serial" || name == "--path") {
        if (value.empty()) {
            return UsageError{name + " needs " + findOption(commonOptionSpecs(), name)->valueName};
        }
        (name == "--serial" ? options.serial : options.path) = value;
    } else if (name == "--wait") {
        const auto seconds = parseSecondsOption(name, value);
        if (const auto* error = std::get_if<UsageError>(&seconds)) {
            return *error;
        }
        options.wait = std::get<std::chrono::milliseconds>(seconds);
    }
    return std::nullopt;
}

struct OwnOption {
    const CommandEntry* owner;
    std::string name;
    std::string value;
};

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

std::variant<std::chrono::milliseconds, UsageError> parseSecondsOption(const std::string& name,
                                                                       const std::string& text) {
    if (const auto seconds = parseSeconds(text)) {
        return *seconds;
    }
    return UsageError{name + " '" + text + "' is not a number of seconds above 0 (at most 86400)"};
}

std::optional<UsageError> takeRunLimit(RunLimits& limits, const std::string& name,
                                       const std::string& value) {
    if (name == "--count") {
        unsigned count = 0;
        const char* end = value.data() + value.size();
        const auto [stop, error] = std::from_chars(value.data(), end, count);
        if (value.empty() || error != std::errc{} || stop != end || count == 0 ||
            count > 1000000000) {
            return UsageError{name + " '" + value + "' is not a whole number from 1"};
        }
        limits.count = count;
        return std::nullopt;
    }
    const auto seconds = parseSecondsOption(name, value);
    if (const auto* error = std::get_if<UsageError>(&seconds)) {
        return *error;
    }
    limits.timeout = std::get<std::chrono::milliseconds>(seconds);
    return std::nullopt;
}

std::variant<Invocation, UsageError> parseArguments(const std::vector<std::string>& arguments) {
    if (std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) {
            return a == "--help" || a == "-h";
        }) != arguments.end()) {
        return Invocation{"--help", {}, std::make_unique<HelpCommand>()};
    }
    if (std::find(arguments.begin(), arguments.end(), "--version") != arguments.end()) {
        return Invocation{"--version", {}, std::make_unique<VersionCommand>()};
    }

    const std::vector<CommandEntry> table = commandTable();
    const std::vector<OptionSpec> common = commonOptionSpecs();
    CommonOptions options;
    const CommandEntry* entry = nullptr;
    std::vector<OwnOption> own;  // options of some command, checked against the one given
    std::vector<std::string> words;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (argument.rfind("--", 0) == 0) {
            std::optional<std::string> attached;  // --name=value
            if (const auto equals = argument.find('='); equals != std::string::npos) {
                attached = argument.substr(equals + 1);
                argument.resize(equals);
            }
            const CommandEntry* owner = nullptr;
            const OptionSpec* option = findOption(common, argument);
            if (option == nullptr && (owner = ownerOf(table, argument)) != nullptr) {
                option = findOption(owner->options, argument);
            }
            if (option == nullptr) {
                return UsageError{"unknown option '" + argument + "'"};
            }
            std::string value;
            if (option->valueName.empty()) {
                if (attached) {
                    return UsageError{argument + " takes no value"};
                }
            } else if (attached) {
                value = *attached;
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return UsageError{argument + " needs " + option->valueName};
            }
            if (owner != nullptr) {
                own.push_back({owner, argument, value});
            } else if (auto error = applyCommonOption(options, argument, value)) {
                return *error;
            }
        } else if (argument.size() > 1 && argument[0] == '-' &&
                   !(entry != nullptr && entry->takesWords)) {
            // (After leds, "-1" goes on as a bad LED value rather than an unknown option.)
            return UsageError{"unknown option '" + argument + "'"};
        } else if (entry == nullptr) {
            const auto found =
                std::find_if(table.begin(), table.end(),
                             [&](const CommandEntry& row) { return row.name == argument; });
            if (found == table.end()) {
                return UsageError{"unknown command '" + argument + "' (" + commandNames(table) +
                                  ")"};
            }
            entry = &*found;
        } else {
            words.push_back(arguments[i]);
        }
    }

    if (entry == nullptr) {
        return UsageError{"no command given (" + commandNames(table) + "); see --help"};
    }
    if (options.serial && options.path) {
        return UsageError{"--serial and --path both pick a board; give one of them"};
    }
    CommandArguments commandArguments;
    for (const OwnOption& option : own) {
        if (findOption(entry->options, option.name) == nullptr) {
            return UsageError{option.name + " applies to " + ownerNames(table, option.name) +
                              " only"};
        }
        commandArguments.options.emplace_back(option.name, option.value);
    }
    if (!entry->takesWords && !words.empty()) {
        return UsageError{"unexpected argument '" + words.front() + "'"};
    }
    commandArguments.words = std::move(words);
    ParsedCommand parsed = entry->parse(commandArguments);
    if (auto* error = std::get_if<UsageError>(&parsed)) {
        return std::move(*error);
    }
    return Invocation{entry->name, std::move(options),
                      std::move(std::get<std::unique_ptr<CtlCommand>>(parsed))};
}

std::string usageText() {
    const std::vector<CommandEntry> table = commandTable();
    std::string text = "usage: dorlit-ctl [options] COMMAND\nTalks to Dorlit boards (USB HID " +
                       board::usbId() + ") from the command line.\n\nCommands:\n";
    std::vector<OptionSpec> options = commonOptionSpecs();
    for (const CommandEntry& entry : table) {
        text += entry.usage;
        options.insert(options.end(), entry.options.begin(), entry.options.end());
    }
    text += "\nOptions:\n";
    std::vector<std::string> shown;  // an option several commands share, with one help, once
    for (const OptionSpec& option : options) {
        if (std::find(shown.begin(), shown.end(), option.help) == shown.end()) {
            text += option.help;
            shown.push_back(option.help);
        }
    }
    text += "  --help, --version\n\nTime limits on a board that does not answer:\n";
    for (const CommandEntry& entry : table) {
        text += "  " + entry.name +
                std::string(9 - std::min<std::size_t>(entry.name.size(), 8), ' ') + entry.bound +
                "\n";
    }
    return text +
           "Ctrl+C or SIGTERM ends every command at once; one that the board holds inside a\n"
           "request ends half a second later with status 130 (on Linux a write the kernel\n"
           "holds keeps the process until the kernel gives up, up to 5 s).\n"
           "\n"
           "Exit status: 0 success, 1 I/O error (also a failed write of standard output),\n"
           "2 usage error (also a --serial that more than one board has), 3 no board found,\n"
           "4 watch --timeout passed before --count changes, 130 interrupted while the board\n"
           "held a request.\n";
}

}  // namespace ctl
