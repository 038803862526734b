#pragma once

#include <string>
#include <vector>

#include "tools/ctl/ctl_command.h"

namespace ctl {

// script: command lines from standard input, each run with the command line's options added
// (--json, --serial or --path, --wait) and followed by "# exit N". Its status is the first
// non-zero status of a line, or 0.
class ScriptCommand final : public CtlCommand {
public:
    int run(CtlSession& session, const CommonOptions& common) override;

private:
    // Runs one line; its exit status.
    static int runLine(CtlSession& session, const CommonOptions& base,
                       const std::vector<std::string>& words);
};

ParsedCommand parseScriptCommand(const CommandArguments& arguments);

}  // namespace ctl
