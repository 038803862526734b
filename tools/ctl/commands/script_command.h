#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/ctl/ctl_command.h"

namespace ctl {

// script: command lines from standard input, each run with the command line's options added
// (--json, --serial or --path, --wait) and followed by "# exit N". Its status is the first
// non-zero status of a line, or 0. With --record FILE the output reports its lines send are
// added to that recording.
class ScriptCommand final : public CtlCommand {
public:
    explicit ScriptCommand(std::optional<std::string> recordFile = {})
        : recordFile_(std::move(recordFile)) {}

    int run(CtlSession& session, const CommonOptions& common) override;

private:
    // Runs one line; its exit status.
    static int runLine(CtlSession& session, const CommonOptions& base,
                       const std::vector<std::string>& words);

    std::optional<std::string> recordFile_;
};

ParsedCommand parseScriptCommand(const CommandArguments& arguments);

}  // namespace ctl
