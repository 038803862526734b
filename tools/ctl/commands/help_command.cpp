/*
 * Writes the stored help text unchanged to the session's output and reports success.
 */
#include "tools/ctl/commands/help_command.h"

#include "tools/ctl/ctl_session.h"
#include "tools/ctl/exit_status.h"

namespace ctl {

int HelpCommand::run(CtlSession& session, const CommonOptions&) {
    session.output().write(text_);
    return kSuccess;
}

}  // namespace ctl
