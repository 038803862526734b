#pragma once

#include "tools/ctl/ctl_command.h"

namespace ctl {

// list: every attached board that the options allow.
class ListCommand final : public CtlCommand {
public:
    int run(CtlSession& session, const CommonOptions& common) override;
};

ParsedCommand parseListCommand(const CommandArguments& arguments);

}  // namespace ctl
