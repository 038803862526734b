#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ctl {

class CtlSession;

// The options every command takes: which board, how to print, how long to wait for one.
struct CommonOptions {
    std::optional<std::string> serial;  // --serial: only the board with this serial number
    std::optional<std::string> path;    // --path: only the board at this device path
    bool json = false;                  // --json
    std::chrono::milliseconds wait{0};  // --wait: how long to wait for a board to appear

    bool operator==(const CommonOptions&) const = default;
};

struct UsageError {
    std::string message;  // one line, without the program name
};

// What the command line gives a command of its own: the options its table row declares that
// were given, each once, in the row's order (a flag's value is empty), and its other words.
struct CommandArguments {
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> words;

    bool operator==(const CommandArguments&) const = default;
};

// One command of dorlit-ctl, made from its own options by its parser and run once. It keeps
// its own state and gives its own exit status.
class CtlCommand {
public:
    virtual ~CtlCommand() = default;

    // Runs the command on the calling (main) thread; returns its exit status.
    virtual int run(CtlSession& session, const CommonOptions& common) = 0;

    // Whether standard output on a pipe whose reader has gone ends the command quietly, as
    // `watch | head -n 3` wants, rather than as an I/O error.
    virtual bool endsQuietlyOnClosedPipe() const { return false; }
};

using ParsedCommand = std::variant<std::unique_ptr<CtlCommand>, UsageError>;

}  // namespace ctl
