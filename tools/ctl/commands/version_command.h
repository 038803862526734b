#pragma once

#include "tools/ctl/ctl_command.h"

namespace ctl {

// --version: the program's version.
class VersionCommand final : public CtlCommand {
public:
    int run(CtlSession& session, const CommonOptions& common) override;
};

}  // namespace ctl
