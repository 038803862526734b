#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/command_line/command_line_options.h"
#include "tools/ctl/ctl_command.h"

namespace ctl {

using command_line::OptionRow;

// The words a command takes after its name: "VALUE" (leds) or "FILE" (record).
struct CommandWords {
    std::string name;
    std::string help;
    bool several = false;  // one or more words; otherwise one (more reach the parser, which says)
};

// One row of the command table: what the command is called and does, its own options and
// words, an example, its time limit, and the parser that makes the command from them.
struct CommandEntry {
    std::string name;
    std::string summary;  // what it does, lines broken with '\n'
    std::vector<OptionRow> options;
    std::optional<CommandWords> words;
    std::string example;  // one whole command line, for the command's help
    // How long the command may take on a board that does not answer, for the help; lines
    // broken with '\n'.
    std::string bound;
    ParsedCommand (*parse)(const CommandArguments& arguments) = nullptr;
};

// Every command, in the order the help lists them. Adding a command adds a row here.
std::vector<CommandEntry> commandTable();

// The options every command takes, in the order the help lists them.
std::vector<OptionRow> commonOptionRows();

}  // namespace ctl
