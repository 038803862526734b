/*
 * Runs one poll loop over the end signals, standard input and the transport. What comes in on
 * standard input, as keys or as lines, becomes a Command, and execute() turns that into transport
 * calls and a printed line. Output reports go the other way, from the transport to standard
 * output. The loop and the handlers share quit_ and inputOpen_: a handler sets them, and run()
 * acts on them at its next pass.
 */
#include "tools/virtual_board/board_session.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/hid/linux/unique_fd.h"
#include "tools/virtual_board/board_error.h"
#include "tools/virtual_board/end_signals.h"
#include "tools/virtual_board/led_states.h"

namespace vboard {

BoardSession::BoardSession(BoardTransport& transport, bool keys, bool numberedReports)
    : transport_(transport), keys_(keys), numberedReports_(numberedReports) {}

int BoardSession::run() {
    const hid::UniqueFd signals = watchEndSignals();

    while (!quit_) {
        // Rebuilt on each pass, since inputOpen_ and the transport's descriptor can change in
        // between. poll() skips an entry whose descriptor is -1, so input that has ended does not
        // wake the loop again and again.
        pollfd watched[3] = {{signals.get(), POLLIN, 0},
                             {inputOpen_ ? STDIN_FILENO : -1, POLLIN, 0},
                             {transport_.pollFd(), POLLIN, 0}};
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw BoardError(std::string("poll failed: ") + std::strerror(errno));
        }
        // Signals come first and leave the loop at once: reports or commands that became ready in
        // the same pass are not handled.
        if (watched[0].revents != 0) {
            if (const std::string name = takeEndSignal(signals); !name.empty()) {
                std::printf("signal %s: ending\n", name.c_str());
            }
            break;
        }
        if (watched[2].fd >= 0 && watched[2].revents != 0) {
            showOutputReports();
        }
        // Any event counts, not just POLLIN, because poll() also reports POLLHUP and POLLERR
        // unasked; the read then finds the end of the input and closes it.
        if (watched[1].fd >= 0 && watched[1].revents != 0) {
            handleStandardInput();
        }
    }
    return 0;
}

void BoardSession::showOutputReports() {
    const std::vector<OutputReport> reports = transport_.receive();
    // Events of this receive() are printed ahead of its reports.
    showEvents();
    for (const OutputReport& report : reports) {
        if (report.data.empty()) {
            std::printf("output report %u without data\n", report.reportId);
            continue;
        }
        if (report.reportId != 0) {
            std::printf("report %u: ", report.reportId);
        }
        std::printf("%s\n", describeLedByte(report.data.front()).c_str());
    }
}

void BoardSession::showEvents() {
    for (const std::string& event : transport_.takeEvents()) {
        std::printf("%s\n", event.c_str());
    }
}

void BoardSession::handleStandardInput() {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // Nothing was read but the input is still good, so it stays open for the next pass.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        // End of the control input: the board stays plugged until a signal ends it.
        inputOpen_ = false;
        // A last line without a line end still counts: "quit" piped in without a newline ends the
        // session. With keys the splitter is never fed.
        if (const auto last = lines_.finish(); last && !keys_) {
            quit_ = !execute(parseControlLine(*last));
        }
        return;
    }
    if (keys_) {
        for (ssize_t i = 0; i < n && !quit_; ++i) {
            // The INT1 and plug states are looked up anew for each key, so two spaces in one read
            // give a press and then a release. Keys after a quit are dropped.
            quit_ = !execute(commandForKey(buffer[i], int1Pressed_, transport_.plugged()));
        }
        return;
    }
    // One read may hold several lines or only part of one; lines_ keeps the unfinished part for
    // the next read.
    for (const hid::SplitLine& line :
         lines_.add(std::string_view(buffer, static_cast<std::size_t>(n)))) {
        quit_ = !execute(parseControlLine(line));
        if (quit_) {
            break;
        }
    }
}

void BoardSession::sendInput(std::uint8_t value, const char* what) {
    const std::uint8_t data[1] = {value};
    const bool taken = transport_.sendInput(0, data);
    std::printf("%s%s\n", what, taken ? "" : " (not sent: unplugged or the host is not reading)");
}

bool BoardSession::execute(const Command& command) {
    switch (command.kind) {
        case CommandKind::None:
            return true;
        case CommandKind::Press:
            // Set whether or not the host takes the report, so after a press while unplugged the
            // next space is a release.
            int1Pressed_ = true;
            sendInput(0x01, "INT1 pressed");
            return true;
        case CommandKind::Release:
            int1Pressed_ = false;
            sendInput(0x00, "INT1 released");
            return true;
        case CommandKind::Input: {
            // With numbered reports the first byte is the ID, which the transport puts first.
            const std::span<const std::uint8_t> bytes = command.bytes;
            // "input 80 01" goes out as ID 0x80 with data {01} when reports are numbered, else as
            // ID 0 with data {80, 01}. front() needs at least one byte, which parseCommandLine()
            // ensures by refusing an empty input command.
            const bool taken = numberedReports_
                                   ? transport_.sendInput(bytes.front(), bytes.subspan(1))
                                   : transport_.sendInput(0, bytes);
            std::printf("input report of %zu bytes %s\n", command.bytes.size(),
                        taken ? "sent" : "not sent");
            return true;
        }
        case CommandKind::Unplug:
            transport_.unplug();
            std::printf("unplugged\n");
            return true;
        case CommandKind::Plug:
            transport_.plug();
            std::printf("plugged\n");
            return true;
        case CommandKind::Fault: {
            const std::string name(boardFaultName(command.fault));
            std::printf("fault %s%s\n", name.c_str(),
                        transport_.setFault(command.fault) ? "" : ": not on this transport");
            // Shown now, since otherwise they would wait until the transport next becomes
            // readable.
            showEvents();
            return true;
        }
        case CommandKind::Quit:
            return false;
        case CommandKind::Help:
            std::printf("%s\n", commandHelp());
            return true;
        case CommandKind::Invalid:
            // A mistake is only reported; the session goes on.
            std::printf("%s\n", command.error.c_str());
            return true;
    }
    return true;
}

}  // namespace vboard
