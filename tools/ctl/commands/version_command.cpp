/*
 * Prints the program's name and version on one line and succeeds without looking for a board.
 */
#include "tools/ctl/commands/version_command.h"

#include <string>

#include "tools/ctl/ctl_session.h"
#include "tools/ctl/exit_status.h"

namespace ctl {

int VersionCommand::run(CtlSession& session, const CommonOptions&) {
    session.output().write(std::string("dorlit-ctl ") + ZEPHAN_CTL_VERSION + "\n");
    return kSuccess;
}

}  // namespace ctl
