// dorlit-virtual-board: a stand-in for the Dorlit board on Linux, through uhid or a USB gadget.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board/dorlit_board.h"
#include "tools/virtual_board/board_error.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/board_options.h"
#include "tools/virtual_board/board_session.h"
#include "tools/virtual_board/gadget_transport.h"
#include "tools/virtual_board/terminal_keys.h"
#include "tools/virtual_board/uhid_transport.h"

namespace {

constexpr const char* kProgram = "dorlit-virtual-board";

std::unique_ptr<vboard::BoardTransport> makeTransport(const vboard::BoardOptions& options,
                                                      std::string& where) {
    vboard::BoardIdentity identity = vboard::dorlitBoard();
    identity.serialNumber = options.serialNumber;
    if (options.transport == vboard::TransportKind::Gadget) {
        auto gadget = std::make_unique<vboard::GadgetTransport>(identity, options.udcName,
                                                                options.gadgetPaths);
        where = "USB gadget on UDC " + gadget->udcName();
        return gadget;
    }
    where = "uhid (" + options.uhidDevice + ")";
    return std::make_unique<vboard::UhidTransport>(identity, options.uhidDevice, options.uhidBus);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string error;
    const auto options =
        vboard::parseBoardOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return 2;
    }
    if (options->showHelp) {
        std::fputs(vboard::boardUsage(), stdout);
        return 0;
    }

    // Blocked before anything is made, so that a signal always ends the loop and the
    // transport's teardown runs instead of the process dying with a gadget left behind.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &endSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        std::string where;
        const auto transport = makeTransport(*options, where);
        if (!options->startUnplugged) {
            transport->plug();
        }
        std::printf("Dorlit virtual board %s on %s: %s\n", board::usbId().c_str(), where.c_str(),
                    transport->plugged() ? "plugged" : "unplugged");
        const bool keys = !options->lineCommands && ::isatty(STDIN_FILENO) != 0;
        std::unique_ptr<vboard::TerminalKeys> terminal;
        if (keys) {
            terminal = std::make_unique<vboard::TerminalKeys>(STDIN_FILENO);
            std::printf("%s\n", vboard::commandHelp());
        }
        return vboard::BoardSession(*transport, keys).run();
    } catch (const vboard::BoardError& failure) {
        std::fprintf(stderr, "%s: %s\n", kProgram, failure.what());
        return 1;
    }
}
