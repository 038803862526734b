/*
 * Turns the argument words into an Invocation, which is a command ready to run with its common
 * options, or into a UsageError. parseArguments first tries readPlainCommandLine, which accepts
 * simple lines and declines the rest without judging them. Declined lines go through CLI11, set up
 * by makeApp from the same command table, and the helpers then word the mistakes. Both ways end in
 * the same `finish` step, which checks the common options and hands the command's own part to its
 * parser, so a line gets the same checks there whichever way it was read.
 */
#include "tools/ctl/ctl_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "board/dorlit_board.h"
#include "platform/hid/text/printable_text.h"
#include "tools/command_line/command_line_options.h"
#include "tools/ctl/command_table.h"
#include "tools/ctl/commands/help_command.h"
#include "tools/ctl/commands/version_command.h"
#include "tools/ctl/ctl_command.h"

namespace ctl {
namespace {

// One day, 86,400,000 ms: the 86400 seconds that parseSecondsOption names in its message, so the
// two have to change together.
constexpr long long kMaxMilliseconds = 24LL * 60 * 60 * 1000;

// Compares whole names, so a caller holding NAME=VALUE has to cut the value off first, as
// leftOverMistake does.
bool declares(const CommandEntry& entry, std::string_view name) {
    return std::any_of(entry.options.begin(), entry.options.end(),
                       [&](const OptionRow& option) { return option.name == name; });
}

// "a, b or c": the names of the rows that `picked` keeps.
template <typename Keep>
std::string rowNames(std::span<const CommandEntry> table, const char* last, Keep picked) {
    // Collected before joining, because the separator in front of a name depends on how many names
    // there are.
    std::vector<std::string_view> names;
    for (const CommandEntry& entry : table) {
        if (picked(entry)) {
            names.push_back(entry.name);
        }
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first name gets no separator and the final one gets `last`. Two names with " and "
        // therefore give "a and b" without a comma, and a single name stands alone.
        text += i == 0 ? "" : i + 1 == names.size() ? last : ", ";
        text += names[i];
    }
    return text;
}

std::string commandNames(std::span<const CommandEntry> table) {
    return rowNames(table, " or ", [](const CommandEntry&) { return true; });
}

// `text` with each line after the first indented by `columns`.
std::string indented(std::string_view text, std::size_t columns) {
    std::string out;
    for (const char c : text) {
        out += c;
        // The spaces follow the line break, so the first line stays where the caller put it, and
        // `columns` has to equal the column at which that first line starts.
        if (c == '\n') {
            out.append(columns, ' ');
        }
    }
    return out;
}

std::string programFooter(std::span<const CommandEntry> table) {
    std::string text =
        "dorlit-ctl COMMAND --help shows a command's own options and an example.\n"
        "\nTime limits on a board that does not answer:\n";
    for (const CommandEntry& entry : table) {
        // Two spaces and a name padded to 9 columns put the text at column 11, the indent of its
        // further lines: "send" gets 9 - 4 = 5 spaces. The cap at 8 leaves at least one space
        // after a longer name and keeps the unsigned subtraction from wrapping around.
        text += "  " + std::string(entry.name) +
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
        common += common.empty() ? "" : ", ";
        common += option.name;
        // Only an option with a placeholder gets one after its name; a flag such as --json stands
        // alone.
        if (!option.placeholder.empty()) {
            common += " ";
            common += option.placeholder;
        }
    }
    return "Example:\n  " + std::string(entry.example) + "\n\nAlso: " + common +
           " (see dorlit-ctl --help).\nTime limit on a board that does not answer:\n  " +
           indented(entry.bound, 2);
}

// Whether the parse may leave out the subcommands that `words` do not name. Each one costs its
// options' set-up at every start, which a one-shot command in a script pays for nothing. The
// help lists them all, and a line that names no command is answered from them all.
bool namedOnly(std::span<const CommandEntry> table, const std::vector<std::string>& words) {
    // Looks at words without regard to their role, so the value in `--serial watch` counts as
    // naming watch. That costs an extra subcommand at most, since parseArguments looks up the
    // command and words the mistakes from the full table.
    const auto named = [&](std::string_view name) {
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
std::unique_ptr<CLI::App> makeApp(std::span<const CommandEntry> table,
                                  const std::vector<std::string>& words) {
    const bool onlyNamed = namedOnly(table, words);
    auto app = std::make_unique<CLI::App>(
        "Talks to Dorlit boards (USB HID " + board::usbId() + ") from the command line.",
        "dorlit-ctl");
    command_line::useUnixSyntax(*app);
    command_line::setHelpLayout(*app);
    // Words CLI11 cannot place are kept instead of thrown as an error, so that leftOverMistake can
    // explain the first of them.
    app->allow_extras();
    app->require_subcommand(1, 1);
    app->set_help_flag("-h,--help", "this help");
    app->set_version_flag("--version", std::string("dorlit-ctl ") + ZEPHAN_CTL_VERSION,
                          "the version");
    for (const OptionRow& option : commonOptionRows()) {
        command_line::addOption(*app, option);
    }
    // The footers serve only the help text, so a line that names a command and asks for no help
    // skips building them.
    if (!onlyNamed) {
        app->footer(programFooter(table));
    }
    for (const CommandEntry& entry : table) {
        if (onlyNamed && std::find(words.begin(), words.end(), entry.name) == words.end()) {
            continue;
        }
        CLI::App* command =
            app->add_subcommand(std::string(entry.name), std::string(entry.summary));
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
            const std::string help(entry.words->help);  // CLI11 takes a const lvalue only
            // An upper bound of -1 means no limit. TakeAll keeps every value in the order given,
            // where another policy could reduce repeated values to one.
            command->add_option(std::string(entry.words->name), help)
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
std::string leftOverMistake(std::span<const CommandEntry> table, const CommandEntry* entry,
                            const std::string& word) {
    // A lone "-" is treated as a plain word, not as an option.
    if (word.size() > 1 && word.front() == '-') {
        // Without '=' the search gives npos and substr keeps the whole word; "--count=3" gives
        // "--count".
        const std::string name = word.substr(0, word.find('='));
        // The command knows this option, yet it was left over because it stood before the
        // command's name: `--count 3 watch` is answered with "--count goes after watch".
        if (entry != nullptr && declares(*entry, name)) {
            return name + " goes after " + std::string(entry->name);
        }
        // The rows that do declare the option. If there are none, the name is unknown everywhere
        // and is printed through printableExcerpt, as it is then arbitrary input; otherwise it
        // equals a name from the table.
        const std::string owners =
            rowNames(table, " and ", [&](const CommandEntry& row) { return declares(row, name); });
        return owners.empty() ? "unknown option '" + hid::printableExcerpt(name) + "'"
                              : name + " applies to " + owners + " only";
    }
    // With no command found, a plain word can only have been meant as one, so the answer lists the
    // names that exist.
    if (entry == nullptr) {
        return "unknown command '" + hid::printableExcerpt(word) + "' (" + commandNames(table) +
               ")";
    }
    return "unexpected argument '" + hid::printableExcerpt(word) + "'";
}

// The options every command takes, from `valueOf(name)`: the value given, empty for a flag,
// nullopt where the option was not given.
using CommonLookup = std::function<std::optional<std::string>(const std::string&)>;

std::variant<CommonOptions, UsageError> commonOptions(const CommonLookup& valueOf) {
    CommonOptions options;
    // Whether the option was given decides, not its value, which is empty for a flag.
    options.json = valueOf("--json").has_value();
    options.serial = valueOf("--serial");
    options.path = valueOf("--path");
    // Without --wait the default of 0 stays. An explicit `--wait 0` is refused, because
    // parseSeconds takes only times above zero.
    if (const auto wait = valueOf("--wait")) {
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
    // Comes before the values are read, so a misused option is reported instead of being passed on
    // to the command's parser.
    if (auto mistake = command_line::optionMistake(own, command.options)) {
        return UsageError{*mistake};
    }
    CommandArguments arguments;
    // Walking the rows, not the command line, gives the options in the table's order, as
    // CommandArguments promises.
    for (const OptionRow& option : command.options) {
        if (auto value = command_line::valueOf(own, std::string(option.name))) {
            arguments.options.emplace_back(option.name, std::move(*value));
        }
    }
    if (command.words) {
        // get_option throws for a name it does not know, so this has to be the name makeApp
        // registered. The words after "--" are appended last, which keeps the order of the command
        // line.
        arguments.words = own.get_option(std::string(command.words->name))->results();
        arguments.words.insert(arguments.words.end(), lastWords.begin(), lastWords.end());
    } else if (!lastWords.empty()) {
        return UsageError{"unexpected argument '" + hid::printableExcerpt(lastWords.front()) + "'"};
    }
    return arguments;
}

// The pointer leads into the table's own storage, so it stays valid only as long as the rows do;
// null means no such row. findCommand works the same way.
const OptionRow* findRow(std::span<const OptionRow> rows, std::string_view name) {
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const OptionRow& option) { return option.name == name; });
    return row == rows.end() ? nullptr : &*row;
}

const CommandEntry* findCommand(std::span<const CommandEntry> table, std::string_view name) {
    const auto entry = std::find_if(table.begin(), table.end(),
                                    [&](const CommandEntry& row) { return row.name == name; });
    return entry == table.end() ? nullptr : &*entry;
}

}  // namespace

// A quick reading for lines with one plain meaning. It reports no mistakes: at the first doubt it
// returns nullopt and CLI11 reads the whole line afresh. A line accepted here must mean what CLI11
// would make of it, so a new kind of syntax should be declined until both readings agree on it.
std::optional<CommandLine> readPlainCommandLine(const std::vector<std::string>& arguments) {
    const std::span<const CommandEntry> table = commandTable();
    const std::span<const OptionRow> commonRows = commonOptionRows();
    const CommandEntry* command = nullptr;
    std::vector<std::pair<std::string, std::string>> common;
    std::vector<std::pair<std::string, std::string>> own;
    std::vector<std::string> words;
    const auto given = [](const auto& options, const std::string& name) {
        return std::any_of(options.begin(), options.end(),
                           [&](const auto& option) { return option.first == name; });
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // Tested before plain words, so a command's name is not taken for one of its arguments.
        if (const CommandEntry* named = findCommand(table, word)) {
            if (command != nullptr) {
                return std::nullopt;  // a second command's name: CLI11 decides what it is
            }
            command = named;
            continue;
        }
        // An empty argument counts as a plain word too. A word is declined before the command's
        // name, for a command that takes none, and as the second word of a command that takes just
        // one.
        if (word.empty() || word.front() != '-') {
            if (command == nullptr || !command->words ||
                (!command->words->several && !words.empty())) {
                return std::nullopt;
            }
            words.push_back(word);
            continue;
        }
        const OptionRow* commonRow = findRow(commonRows, word);
        const OptionRow* ownRow = command != nullptr ? findRow(command->options, word) : nullptr;
        // Exactly one of the two tables has to know the option. Since ownRow stays null until a
        // command has been seen, `--count 3 watch` is declined here and CLI11's path words the
        // mistake.
        if ((commonRow == nullptr) == (ownRow == nullptr)) {
            return std::nullopt;  // unknown here, "--", NAME=VALUE, help or version
        }
        auto& options = commonRow != nullptr ? common : own;
        // A repeated option is declined too; this also ensures that each name occurs once in the
        // lists sorted below.
        if (given(options, word)) {
            return std::nullopt;
        }
        std::string value;
        // A non-empty valueName marks an option that takes a value. The next word serves only if
        // it exists, is not empty, does not start with '-' and is no command's name; `--serial
        // watch` could be a forgotten value, so it is left to CLI11.
        if (!(commonRow != nullptr ? commonRow : ownRow)->valueName.empty()) {
            if (i + 1 == arguments.size() || arguments[i + 1].empty() ||
                arguments[i + 1].front() == '-' || findCommand(table, arguments[i + 1])) {
                return std::nullopt;
            }
            // Steps over the value, which the loop would otherwise read again as a word of the
            // command.
            value = arguments[++i];
        }
        options.emplace_back(word, std::move(value));
    }
    // A command that takes words but got none is declined as well, so its mistake is worded
    // elsewhere.
    if (command == nullptr || (command->words && words.empty())) {
        return std::nullopt;
    }
    CommandLine line{std::string(command->name), {}, {{}, std::move(words)}};
    // Sorts the options from typing order into table order, the order commandArguments produces.
    // Names are unique by now, so no value is moved from twice.
    for (const OptionRow& row : commonRows) {
        for (auto& [name, value] : common) {
            if (name == row.name) {
                line.commonOptions.emplace_back(name, std::move(value));
            }
        }
    }
    for (const OptionRow& row : command->options) {
        for (auto& [name, value] : own) {
            if (name == row.name) {
                line.arguments.options.emplace_back(name, std::move(value));
            }
        }
    }
    return line;
}

// Reads plain decimal seconds: digits with at most three decimals, no sign, space or exponent.
// ".5" is 500 ms, while "", "5." and "1.2345" give nullopt. A second dot ends up in the fraction
// and fails its digit test.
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
    // Padding on the right turns the decimals into milliseconds: for "1.5" the "5" becomes "500",
    // and 1000 + 500 gives 1500 ms. Without it the 5 would count as 5 ms.
    thousandths.resize(3, '0');
    milliseconds += std::stoll(thousandths);
    // The sum is tested, so "0.000" fails as well as "0"; "86400" just passes and "86400.001" does
    // not.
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

// Treats any name but --count as the time limit, so callers must take out their other options
// first, as the watch parser does with --decode. On an error `limits` stays as it was.
std::optional<UsageError> takeRunLimit(RunLimits& limits, const std::string& name,
                                       const std::string& value) {
    if (name == "--count") {
        unsigned count = 0;
        const char* end = value.data() + value.size();
        const auto [stop, error] = std::from_chars(value.data(), end, count);
        // from_chars stops at the first character that is no digit, so "3x" is caught by comparing
        // `stop` with the end; a sign or leading space fails outright, and a number too large for
        // unsigned sets `error`.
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
    const std::span<const CommandEntry> table = commandTable();
    // The command, with the options every command takes given as CLI11 or the plain reading
    // found them; its own parser judges the rest.
    const auto finish = [&](const CommandEntry& command, const CommonLookup& valueOf,
                            const CommandArguments& own) -> std::variant<Invocation, UsageError> {
        // Checked before the command's parser runs, so a bad --wait is reported ahead of a mistake
        // in the command's own options.
        auto common = commonOptions(valueOf);
        if (const auto* error = std::get_if<UsageError>(&common)) {
            return *error;
        }
        ParsedCommand parsed = command.parse(own);
        if (auto* error = std::get_if<UsageError>(&parsed)) {
            return std::move(*error);
        }
        return Invocation{std::string(command.name), std::get<CommonOptions>(std::move(common)),
                          std::move(std::get<std::unique_ptr<CtlCommand>>(parsed))};
    };
    // Most of a one-shot command's parse is CLI11's set-up: plain lines do without it.
    if (const auto line = readPlainCommandLine(arguments)) {
        // The name came from this same table, so the lookup finds its row.
        return finish(
            *findCommand(table, line->command),
            [&](const std::string& name) -> std::optional<std::string> {
                for (const auto& [given, value] : line->commonOptions) {
                    if (given == name) {
                        return value;
                    }
                }
                return std::nullopt;
            },
            line->arguments);
    }

    // The words after "--" are the command's, whatever they look like. (CLI11 would end a
    // command's words there once it has its first one.)
    const auto marker = std::find(arguments.begin(), arguments.end(), "--");
    // Without a marker the range is empty, and the test avoids stepping past the end. Only the
    // first "--" divides the line; a later one is passed on as a word.
    const std::vector<std::string> lastWords(marker == arguments.end() ? marker : marker + 1,
                                             arguments.end());
    const std::vector<std::string> optionWords(arguments.begin(), marker);
    const std::unique_ptr<CLI::App> app = makeApp(table, optionWords);
    try {
        // CLI11 takes a vector of arguments in reverse order, hence the reverse iterators.
        app->parse(std::vector<std::string>(optionWords.rbegin(), optionWords.rend()));
    } catch (const CLI::CallForHelp&) {
        // With a subcommand already parsed, help() returns that command's help instead of the
        // program's.
        return Invocation{"--help", {}, std::make_unique<HelpCommand>(app->help())};
    } catch (const CLI::CallForVersion&) {
        return Invocation{"--version", {}, std::make_unique<VersionCommand>()};
    } catch (const CLI::RequiredError&) {
        // No command: said below, after the mistakes that come before it on the line.
    } catch (const CLI::ParseError& error) {
        // Has to be the last handler: the exceptions above derive from ParseError and would end up
        // here as usage errors.
        return UsageError{error.what()};
    }

    const std::vector<CLI::App*> given = app->get_subcommands();
    const CommandEntry* command =
        given.empty() ? nullptr : findCommand(table, given.front()->get_name());
    // Left-over words come first, since they often explain the rest: a mistyped command is
    // reported as unknown, not as missing.
    if (const auto left = command_line::leftOver(*app); !left.empty()) {
        return UsageError{leftOverMistake(table, command, left.front())};
    }
    if (auto mistake = command_line::optionMistake(*app, commonOptionRows())) {
        return UsageError{*mistake};
    }
    if (command == nullptr) {
        return UsageError{"no command given (" + commandNames(table) + "); see --help"};
    }
    auto own = commandArguments(*given.front(), *command, lastWords);
    if (const auto* error = std::get_if<UsageError>(&own)) {
        return *error;
    }
    // The common options are read from the app itself, not from the subcommand: fallthrough places
    // them there even when they follow the command's name.
    return finish(
        *command, [&](const std::string& name) { return command_line::valueOf(*app, name); },
        std::get<CommandArguments>(own));
}

}  // namespace ctl
