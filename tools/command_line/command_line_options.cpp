/*
 * Puts a thin layer over CLI11 in which options are rows of text and mistakes are worded here.
 * Registration is permissive, so after parsing optionMistake has to run before a value is relied
 * on: valueOf returns just the first of repeated values and passes an empty one on as it is.
 */
#include "tools/command_line/command_line_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace command_line {

CLI::Option* addOption(CLI::App& app, const OptionRow& row) {
    const std::string help(row.help);  // CLI11 takes a description only as a const lvalue
    if (row.valueName.empty()) {
        return app.add_flag(std::string(row.name), help);
    }
    // Zero values allowed and TakeAll together let a missing or repeated value through the parse,
    // so that optionMistake can report it.
    return app.add_option(std::string(row.name), help)
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name(std::string(row.placeholder));
}

std::optional<std::string> valueOf(const CLI::App& app, const std::string& name) {
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option == nullptr || option->count() == 0) {
        return std::nullopt;
    }
    // A flag has type size 0 and holds "true", which callers get as empty text. front() has an
    // element because count() was checked above.
    return option->get_type_size() == 0 ? std::string() : option->results().front();
}

std::optional<std::string> optionMistake(const CLI::App& app, std::span<const OptionRow> rows) {
    for (const OptionRow& row : rows) {
        const CLI::Option* option = app.get_option_no_throw(std::string(row.name));
        if (option == nullptr || option->count() == 0) {
            continue;
        }
        const std::vector<std::string>& given = option->results();
        // A repeated bare flag passes, since both of its entries are "true".
        if (row.valueName.empty()) {
            // CLI11 keeps "true" for a bare flag and the text of --flag=text.
            if (std::any_of(given.begin(), given.end(),
                            [](const std::string& value) { return value != "true"; })) {
                return std::string(row.name) + " takes no value";
            }
        } else if (given.size() > 1) {
            return std::string(row.name) + " given twice";
        } else if (given.front().empty()) {
            return std::string(row.name) + " needs " + std::string(row.valueName);
        }
    }
    return std::nullopt;
}

std::vector<std::string> leftOver(const CLI::App& app) {
    // The argument true also collects the words left over in subcommands.
    std::vector<std::string> words = app.remaining(true);
    // CLI11 keeps the "--" that ended the options among them; it is no mistake.
    words.erase(std::remove(words.begin(), words.end(), "--"), words.end());
    return words;
}

void useUnixSyntax(CLI::App& app) {
    app.allow_windows_style_options(false);
}

void setHelpLayout(CLI::App& app) {
    app.get_formatter()->column_width(21);
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app.get_formatter()->label("Positionals", "Arguments");
}

}  // namespace command_line
