#pragma once

#include <span>
#include <string>
#include <vector>

#include "tools/ctl/ctl_command.h"

namespace ctl {

// An option of the command line: "--count", with what its value is ("a number"; empty for a
// flag) and its line in the usage text.
struct OptionSpec {
    std::string name;
    std::string valueName;
    std::string help;
};

// One row of the command table: the name, the usage lines, the command's own options and the
// parser that makes the command from them.
struct CommandEntry {
    std::string name;
    std::string usage;  // "leds VALUE         set the eight LEDs ...", one or more lines
    std::vector<OptionSpec> options;
    bool takesWords = false;  // positional words after the name (leds' value)
    ParsedCommand (*parse)(const CommandArguments& arguments) = nullptr;
};

// Every command, in the order the usage text lists them. Adding a command adds a row here.
std::vector<CommandEntry> commandTable();

// The options every command takes, in the order the usage text lists them.
std::vector<OptionSpec> commonOptionSpecs();

}  // namespace ctl
