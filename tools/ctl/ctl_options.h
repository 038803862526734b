#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tools/ctl/ctl_command.h"

namespace ctl {

// One parsed command line: the command, its own options checked already, ready to run once.
struct Invocation {
    std::string name;  // as in the command table; "--help" and "--version" for those
    CommonOptions common;
    std::unique_ptr<CtlCommand> command;
};

// A command line of plain shape, as scripts write it: the command's name once, each option by
// its whole name (a value option with its value as the next word), and the command's words,
// none of which begins with '-'. `commonOptions` holds the options every command takes, each
// once, in their table order (a flag's value empty); `arguments` what the command's parser
// gets.
struct CommandLine {
    std::string command;
    std::vector<std::pair<std::string, std::string>> commonOptions;
    CommandArguments arguments;
};

// `arguments` as a plain line, read as CLI11 reads it but without CLI11's set-up, which is most
// of a one-shot command's parse; nullopt for any other line (help, version, "--", NAME=VALUE,
// an option given twice or without its value, a word that is no command or that the command
// does not take), which CLI11 then reads and judges.
std::optional<CommandLine> readPlainCommandLine(const std::vector<std::string>& arguments);

// The command line without the program name. --help (of the command given, or of the program)
// and --version win over everything else; any other mistake is a UsageError, found before
// anything touches a device. "--" ends the options: the words after it are the command's.
std::variant<Invocation, UsageError> parseArguments(const std::vector<std::string>& arguments);

// Seconds as given to --timeout and --wait: a decimal number, up to millisecond precision,
// above 0 and at most a day.
std::optional<std::chrono::milliseconds> parseSeconds(const std::string& text);

// The same for option `name`, with the usage error that names it.
std::variant<std::chrono::milliseconds, UsageError> parseSecondsOption(const std::string& name,
                                                                       const std::string& text);

// When a command that follows a device ends by itself: after --count events or --timeout.
struct RunLimits {
    std::optional<unsigned> count;
    std::optional<std::chrono::milliseconds> timeout;
};

// Takes option `name` (--count: a whole number from 1 to 10^9, or --timeout) into `limits`;
// the usage error where the value is not one.
std::optional<UsageError> takeRunLimit(RunLimits& limits, const std::string& name,
                                       const std::string& value);

}  // namespace ctl
