#pragma once

#include <string>

#include "platform/hid/text/line_splitter.h"
#include "tools/virtual_board/board_transport.h"
#include "tools/virtual_board/control_command.h"

namespace vboard {

// The board's firmware loop: shows every LED byte the host sends, sends INT1 reports and plugs
// or unplugs and changes its fault on the user's keys or control lines, until quit, SIGINT, SIGTERM
// or SIGHUP.
class BoardSession {
public:
    // `keys` reads single keys from the terminal on standard input instead of lines.
    // `numberedReports`: the descriptor numbers its reports, so an input command's first byte
    // is the report's ID.
    BoardSession(BoardTransport& transport, bool keys, bool numberedReports);

    // Returns the exit status. The caller must have blocked SIGINT, SIGTERM and SIGHUP, so
    // that they end the loop instead of the process and the transport is torn down.
    int run();

private:
    // False when the session should end.
    bool execute(const Command& command);
    void sendInput(std::uint8_t value, const char* what);
    void handleStandardInput();
    void showOutputReports();
    void showEvents();

    BoardTransport& transport_;
    bool keys_;
    bool numberedReports_;
    bool inputOpen_ = true;
    bool int1Pressed_ = false;
    bool quit_ = false;
    hid::LineSplitter lines_{kMaxControlLineBytes};
};

}  // namespace vboard
