#pragma once

#include "tools/ctl/ctl_command.h"

namespace ctl {

// --help: the usage text.
class HelpCommand final : public CtlCommand {
public:
    int run(CtlSession& session, const CommonOptions& common) override;
};

}  // namespace ctl
