#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "tools/command_line/command_line_options.h"
#include "tools/ctl/ctl_command.h"

namespace ctl {

using command_line::OptionRow;

// The words a command takes after its name: "VALUE" (leds) or "FILE" (record).
struct CommandWords {
    std::string_view name;
    std::string_view help;
    bool several = false;  // one or more words; otherwise one (more reach the parser, which says)
};

// One row of the command table: what the command is called and does, its own options and
// words, an example, its time limit, and the parser that makes the command from them. Rows are
// constant data: building the help texts at every start cost a one-shot command more than
// reading its line.
struct CommandEntry {
    std::string_view name;
    std::string_view summary;  // what it does, lines broken with '\n'
    std::span<const OptionRow> options;
    std::optional<CommandWords> words;
    std::string_view example;  // one whole command line, for the command's help
    // How long the command may take on a board that does not answer, for the help; lines
    // broken with '\n'.
    std::string_view bound;
    ParsedCommand (*parse)(const CommandArguments& arguments) = nullptr;
};

// Every command, in the order the help lists them. Adding a command adds a row here.
std::span<const CommandEntry> commandTable();

// The options every command takes, in the order the help lists them.
std::span<const OptionRow> commonOptionRows();

}  // namespace ctl
