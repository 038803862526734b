#include "tools/ctl/ctl_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "board/dorlit_board.h"
#include "platform/hid/text/printable_text.h"
#include "tools/command_line/command_line_options.h"
#include "tools/ctl/command_table.h"
#include "tools/ctl/commands/help_command.h"
#include "tools/ctl/commands/version_command.h"
#include "tools/ctl/ctl_command.h"

namespace ctl {
namespace {

constexpr long long kMaxMilliseconds = 24LL * 60 * 60 * 1000;

bool declares(const CommandEntry& entry, const std::string& name) {
    return std::any_of(entry.options.begin(), entry.options.end(),
                       [&](const OptionRow& option) { return option.name == name; });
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

// `text` with each line after the first indented by `columns`.
std::string indented(const std::string& text, std::size_t columns) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '\n') {
            out.append(columns, ' ');
        }
    }
    return out;
}

std::string programFooter(const std::vector<CommandEntry>& table) {
    std::string text =
        "dorlit-ctl COMMAND --help shows a command's own options and an example.\n"
        "\nTime limits on a board that does not answer:\n";
    for (const CommandEntry& entry : table) {
        text += "  " + entry.name +
                std::string(9 - std::min<std::size_t>(entry.name.size(), 8), ' ') +
                indented(entry.bound, 11) + "\n";
    }
    return text +
           "Ctrl+C or SIGTERM ends every command at once; one that the board holds inside a\n"
           "request ends half a second later with status 130 (on Linux a write the kernel\n"
           "holds keeps the process until the kernel gives up, up to 5 s).\n"
           "\n"
           "Exit status: 0 success, 1 I/O error (also a failed write of standard output),\n"
           "2 usage error (also a --serial that more than one board has), 3 no board found,\n"
           "4 watch --timeout passed before --count changes, 130 interrupted while the board\n"
           "held a request.";
}

std::string commandFooter(const CommandEntry& entry) {
    std::string common;
    for (const OptionRow& option : commonOptionRows()) {
        common += (common.empty() ? "" : ", ") + option.name +
                  (option.placeholder.empty() ? "" : " " + option.placeholder);
    }
    return "Example:\n  " + entry.example + "\n\nAlso: " + common +
           " (see dorlit-ctl --help).\nTime limit on a board that does not answer:\n  " +
           indented(entry.bound, 2);
}

// Whether the parse may leave out the subcommands that `words` do not name. Each one costs its
// options' set-up at every start, which a one-shot command in a script pays for nothing. The
// help lists them all, and a line that names no command is answered from them all.
bool namedOnly(const std::vector<CommandEntry>& table, const std::vector<std::string>& words) {
    const auto named = [&](const std::string& name) {
        return std::find(words.begin(), words.end(), name) != words.end();
    };
    return !named("-h") && !named("--help") &&
           std::any_of(table.begin(), table.end(),
                       [&](const CommandEntry& entry) { return named(entry.name); });
}

// The command line as CLI11 reads it: the options every command takes, and a subcommand with
// its own options and words per row of the table (with `namedOnly`, the rows that `words`
// name). It refuses nothing but a missing command; parseArguments says what is wrong, in its
// own words.
std::unique_ptr<CLI::App> makeApp(const std::vector<CommandEntry>& table,
                                  const std::vector<std::string>& words) {
    const bool onlyNamed = namedOnly(table, words);
    auto app = std::make_unique<CLI::App>(
        "Talks to Dorlit boards (USB HID " + board::usbId() + ") from the command line.",
        "dorlit-ctl");
    command_line::useUnixSyntax(*app);
    command_line::setHelpLayout(*app);
    app->allow_extras();
    app->require_subcommand(1, 1);
    app->set_help_flag("-h,--help", "this help");
    app->set_version_flag("--version", std::string("dorlit-ctl ") + ZEPHAN_CTL_VERSION,
                          "the version");
    for (const OptionRow& option : commonOptionRows()) {
        command_line::addOption(*app, option);
    }
    if (!onlyNamed) {
        app->footer(programFooter(table));
    }
    for (const CommandEntry& entry : table) {
        if (onlyNamed && std::find(words.begin(), words.end(), entry.name) == words.end()) {
            continue;
        }
        CLI::App* command = app->add_subcommand(entry.name, entry.summary);
        command->group("Commands");
        command->fallthrough();  // the options every command takes, after its name too
        if (!onlyNamed) {
            command->footer(commandFooter(entry));
        }
        for (const OptionRow& option : entry.options) {
            command_line::addOption(*command, option);
        }
        if (entry.words) {
            // One value per word, all kept: the command's parser counts them.
            command->add_option(entry.words->name, entry.words->help)
                ->type_name("")
                ->expected(1, entry.words->several ? -1 : 1)
                ->allow_extra_args()
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
    }
    return app;
}

// What is wrong with `word`, the first word that the parse left over; `entry` is the command
// given, if any.
std::string leftOverMistake(const std::vector<CommandEntry>& table, const CommandEntry* entry,
                            const std::string& word) {
    if (word.size() > 1 && word.front() == '-') {
        const std::string name = word.substr(0, word.find('='));
        if (entry != nullptr && declares(*entry, name)) {
            return name + " goes after " + entry->name;
        }
        const std::string owners =
            rowNames(table, " and ", [&](const CommandEntry& row) { return declares(row, name); });
        return owners.empty() ? "unknown option '" + hid::printableExcerpt(name) + "'"
                              : name + " applies to " + owners + " only";
    }
    if (entry == nullptr) {
        return "unknown command '" + hid::printableExcerpt(word) + "' (" + commandNames(table) +
               ")";
    }
    return "unexpected argument '" + hid::printableExcerpt(word) + "'";
}

std::variant<CommonOptions, UsageError> commonOptions(const CLI::App& app) {
    CommonOptions options;
    options.json = command_line::valueOf(app, "--json").has_value();
    options.serial = command_line::valueOf(app, "--serial");
    options.path = command_line::valueOf(app, "--path");
    if (const auto wait = command_line::valueOf(app, "--wait")) {
        const auto seconds = parseSecondsOption("--wait", *wait);
        if (const auto* error = std::get_if<UsageError>(&seconds)) {
            return *error;
        }
        options.wait = std::get<std::chrono::milliseconds>(seconds);
    }
    if (options.serial && options.path) {
        return UsageError{"--serial and --path both pick a board; give one of them"};
    }
    return options;
}

// What `command`'s parser gets from its subcommand `own`, with `lastWords`, the words after
// "--".
std::variant<CommandArguments, UsageError> commandArguments(
    const CLI::App& own, const CommandEntry& command, const std::vector<std::string>& lastWords) {
    if (auto mistake = command_line::optionMistake(own, command.options)) {
        return UsageError{*mistake};
    }
    CommandArguments arguments;
    for (const OptionRow& option : command.options) {
        if (auto value = command_line::valueOf(own, option.name)) {
            arguments.options.emplace_back(option.name, std::move(*value));
        }
    }
    if (command.words) {
        arguments.words = own.get_option(command.words->name)->results();
        arguments.words.insert(arguments.words.end(), lastWords.begin(), lastWords.end());
    } else if (!lastWords.empty()) {
        return UsageError{"unexpected argument '" + hid::printableExcerpt(lastWords.front()) + "'"};
    }
    return arguments;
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
    // The words after "--" are the command's, whatever they look like. (CLI11 would end a
    // command's words there once it has its first one.)
    const auto marker = std::find(arguments.begin(), arguments.end(), "--");
    const std::vector<std::string> lastWords(marker == arguments.end() ? marker : marker + 1,
                                             arguments.end());
    const std::vector<CommandEntry> table = commandTable();
    const std::vector<std::string> optionWords(arguments.begin(), marker);
    const std::unique_ptr<CLI::App> app = makeApp(table, optionWords);
    try {
        app->parse(std::vector<std::string>(optionWords.rbegin(), optionWords.rend()));
    } catch (const CLI::CallForHelp&) {
        return Invocation{"--help", {}, std::make_unique<HelpCommand>(app->help())};
    } catch (const CLI::CallForVersion&) {
        return Invocation{"--version", {}, std::make_unique<VersionCommand>()};
    } catch (const CLI::RequiredError&) {
        // No command: said below, after the mistakes that come before it on the line.
    } catch (const CLI::ParseError& error) {
        return UsageError{error.what()};
    }

    const std::vector<CLI::App*> given = app->get_subcommands();
    const auto entry = given.empty()
                           ? table.end()
                           : std::find_if(table.begin(), table.end(), [&](const CommandEntry& row) {
                                 return row.name == given.front()->get_name();
                             });
    const CommandEntry* command = entry == table.end() ? nullptr : &*entry;
    if (const auto left = command_line::leftOver(*app); !left.empty()) {
        return UsageError{leftOverMistake(table, command, left.front())};
    }
    if (auto mistake = command_line::optionMistake(*app, commonOptionRows())) {
        return UsageError{*mistake};
    }
    if (command == nullptr) {
        return UsageError{"no command given (" + commandNames(table) + "); see --help"};
    }

    auto common = commonOptions(*app);
    if (const auto* error = std::get_if<UsageError>(&common)) {
        return *error;
    }
    auto own = commandArguments(*given.front(), *command, lastWords);
    if (const auto* error = std::get_if<UsageError>(&own)) {
        return *error;
    }
    ParsedCommand parsed = command->parse(std::get<CommandArguments>(own));
    if (auto* error = std::get_if<UsageError>(&parsed)) {
        return std::move(*error);
    }
    return Invocation{command->name, std::get<CommonOptions>(std::move(common)),
                      std::move(std::get<std::unique_ptr<CtlCommand>>(parsed))};
}

}  // namespace ctl
