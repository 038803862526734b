#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace command_line {

// One option of a program or of one of its commands. The texts are views, so a table of rows
// is constant data that costs a one-shot program's start nothing; they must outlive the row.
struct OptionRow {
    std::string_view name;       // "--count"
    std::string_view valueName;  // what it takes, for its usage error: "a number"; empty for a flag
    std::string_view placeholder;  // its value in the help: "N"
    std::string_view help;         // its help, lines broken with '\n'
};

// Adds `row` to `app`. CLI11 only collects it: each time the option is given it keeps one
// value, empty text where none follows (at the end, or before another option or a command),
// and it refuses nothing; optionMistake and the program's own checks judge the values
// afterwards, in the program's own words.
CLI::Option* addOption(CLI::App& app, const OptionRow& row);

// The value given to option `name` of `app`: nullopt where it was not given, empty for a flag.
std::optional<std::string> valueOf(const CLI::App& app, const std::string& name);

// The first of `rows` given wrongly on `app`, as a usage error: "--hex given twice" (a
// repeated value would silently replace the first), "--json takes no value", "--serial needs a
// serial number". nullopt where all are right.
std::optional<std::string> optionMistake(const CLI::App& app, std::span<const OptionRow> rows);

// The words of the command line that no option, command or argument took, in their order.
std::vector<std::string> leftOver(const CLI::App& app);

// Options as on Linux on every system: on Windows CLI11 would take a word that starts with
// '/' (a device path such as /dev/hidraw2, or a file) for an option.
void useUnixSyntax(CLI::App& app);

// Help as both programs lay it out: names in the first 21 columns, then what they do.
void setHelpLayout(CLI::App& app);

}  // namespace command_line
