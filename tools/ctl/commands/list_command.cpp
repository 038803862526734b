/*
 * Prints a row for each board found, after first making sure that HID services are present;
 * finding none ends in the no-board status.
 */
#include "tools/ctl/commands/list_command.h"

#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/board_choice.h"
#include "tools/ctl/input/listed_boards.h"

namespace ctl {

ParsedCommand parseListCommand(const CommandArguments&) {
    return std::make_unique<ListCommand>();
}

int ListCommand::run(CtlSession& session, const CommonOptions& common) {
    if (!session.backend().servicesPresent()) {
        return noHidServices(session);
    }
    std::vector<BoardRow> rows;
    for (const ListedBoard& board : waitForListedBoards(session, common, SerialNumbers::Read)) {
        rows.push_back(board.row);
    }
    if (rows.empty()) {
        // A JSON reader still gets a document, the empty list, before the no-board status is
        // returned.
        if (common.json) {
            session.output().write(formatList(rows, true));
        }
        return noBoard(session, common);
    }
    session.output().write(formatList(rows, common.json));
    return kSuccess;
}

}  // namespace ctl
