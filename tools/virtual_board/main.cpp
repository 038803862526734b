// dorlit-virtual-board: a stand-in for the Dorlit board on Linux, through uhid, a USB gadget or
// USB/IP.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/text/hex_text.h"
#include "platform/hid/text/printable_text.h"
#include "tools/virtual_board/board_error.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/board_options.h"
#include "tools/virtual_board/board_session.h"
#include "tools/virtual_board/descriptor_file.h"
#include "tools/virtual_board/end_signals.h"
#include "tools/virtual_board/gadget_transport.h"
#include "tools/virtual_board/replay_file.h"
#include "tools/virtual_board/replay_session.h"
#include "tools/virtual_board/terminal_keys.h"
#include "tools/virtual_board/uhid_transport.h"
#include "tools/virtual_board/usbip_transport.h"

namespace {

constexpr const char* kProgram = "dorlit-virtual-board";

// Makes the chosen transport, not yet plugged, and sets `where` to the words that the opening line
// prints for it. `uhidBus` matters to uhid alone, which is also the case left when neither of the
// others was chosen.
std::unique_ptr<vboard::BoardTransport> makeTransport(const vboard::BoardOptions& options,
                                                      vboard::BoardIdentity identity,
                                                      std::uint16_t uhidBus, std::string& where) {
    if (options.transport == vboard::TransportKind::Gadget) {
        // Made before `where` is set, because the constructor settles which controller is used
        // when the option names none.
        auto gadget = std::make_unique<vboard::GadgetTransport>(identity, options.udcName,
                                                                options.gadgetPaths);
        where = "USB gadget on UDC " + gadget->udcName();
        return gadget;
    }
    if (options.transport == vboard::TransportKind::Usbip) {
        where = "USB/IP (" + options.vhciDirectory + ")";
        return std::make_unique<vboard::UsbipTransport>(identity, options.vhciDirectory,
                                                        options.fault);
    }
    where = "uhid (" + options.uhidDevice + ")";
    return std::make_unique<vboard::UhidTransport>(identity, options.uhidDevice, uhidBus);
}

// Plays a recording: the file is read and checked whole before the device is made.
int replay(const vboard::BoardOptions& options) {
    const vboard::ReplaySource source =
        vboard::loadReplay(*options.replayFile, options.replayDevice, options.transport);
    // Warnings go to standard error, apart from the replay's own lines on standard output.
    for (const std::string& warning : source.warnings) {
        std::fprintf(stderr, "%s: %s\n", kProgram, warning.c_str());
    }
    // The schedule is settled before the transport exists, so a range or loop that cannot be
    // played ends with status 2 and leaves nothing to tear down.
    auto round = vboard::scheduleRound(source.inputReports.times(), options.replayTiming);
    if (const auto* error = std::get_if<std::string>(&round)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error->c_str());
        return 2;
    }
    std::string where;
    const auto transport = makeTransport(options, source.identity, source.bus, where);
    transport->plug();
    const std::string usbId = hid::hexDigits(source.identity.vendorId, 4, hid::HexCase::Lower) +
                              ":" +
                              hid::hexDigits(source.identity.productId, 4, hid::HexCase::Lower);
    // The first count is the reports of one round, the second those of the whole recording:
    // --start and --stop can make it "3 of 120".
    std::printf("# replaying %s: %s on %s, %zu of %zu input report(s)\n",
                hid::printableText(*options.replayFile).c_str(), usbId.c_str(), where.c_str(),
                std::get<vboard::ReplayRound>(round).reports.size(), source.inputReports.size());
    // The round is moved into the session, so its size has to be printed before. The session is a
    // temporary and is gone before the transport it refers to is destroyed.
    return vboard::ReplaySession(*transport, source,
                                 std::get<vboard::ReplayRound>(std::move(round)),
                                 options.replayTiming.loop)
        .run();
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before any output. Each line then leaves at once even into a pipe or file, where
    // stdout would otherwise hold it back until a block is full.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string error;
    const auto options =
        vboard::parseBoardOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return 2;
    }
    if (options->showHelp || options->showVersion) {
        // Help wins when both are asked for.
        const std::string text =
            options->showHelp ? std::string(vboard::boardUsage())
                              : std::string(kProgram) + " " + ZEPHAN_VIRTUAL_BOARD_VERSION + "\n";
        // (Line-buffered above: a full disk shows at the flush at the latest.)
        if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
                         std::strerror(errno));
            return 1;
        }
        return 0;
    }

    // Blocked before anything is made, so that a signal always ends the loop and the
    // transport's teardown runs instead of the process dying with a gadget left behind.
    const sigset_t ending = vboard::endSignals();
    // A blocked signal stays pending until the session's descriptor reads it. Threads started
    // later inherit this mask.
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    // Writing to a closed pipe then fails with EPIPE instead of killing the process before the
    // teardown.
    signal(SIGPIPE, SIG_IGN);

    // Every exception type caught below is a BoardError. Catching it here also makes sure that the
    // stack unwinds: the transport is destroyed, and its device with it, before the error line is
    // printed.
    try {
        if (options->replayFile) {
            return replay(*options);
        }
        vboard::BoardIdentity identity = vboard::dorlitBoard();
        // Set before a descriptor file is applied, which starts from this identity.
        identity.serialNumber = options->serialNumber;
        std::string presenting;
        if (options->descriptorFile) {
            identity =
                vboard::withDescriptorFile(identity, *options->descriptorFile, options->transport);
            presenting = " with the descriptor of " + hid::printableText(*options->descriptorFile);
        }
        std::string where;
        const auto transport = makeTransport(*options, identity, options->uhidBus, where);
        transport->setFault(options->fault);  // the options allow only what it can play
        // The fault is set before plugging, so that the host meets it from its first request on.
        // An unplugged start still has its transport made, only not connected.
        if (!options->startUnplugged) {
            transport->plug();
        }
        std::printf("Dorlit virtual board %s%s on %s: %s\n", board::usbId().c_str(),
                    presenting.c_str(), where.c_str(),
                    transport->plugged() ? "plugged" : "unplugged");
        // Single keys need a terminal on standard input; with a pipe, or when line commands are
        // asked for, the terminal settings are left alone.
        const bool keys = !options->lineCommands && ::isatty(STDIN_FILENO) != 0;
        // Declared outside the branch so that it lives until the session has ended. Being younger
        // than the transport, it is destroyed first.
        std::unique_ptr<vboard::TerminalKeys> terminal;
        if (keys) {
            terminal = std::make_unique<vboard::TerminalKeys>(STDIN_FILENO);
            std::printf("%s\n", vboard::commandHelp());
        }
        return vboard::BoardSession(*transport, keys, identity.numberedReports).run();
    } catch (const vboard::ReplayRefused& refusal) {
        // The two refusals derive from BoardError, so their handlers must stand before its own,
        // which would otherwise take them and return 1 instead of 2.
        std::fprintf(stderr, "%s: %s\n", kProgram, refusal.what());
        return 2;
    } catch (const vboard::DescriptorRefused& refusal) {
        std::fprintf(stderr, "%s: %s\n", kProgram, refusal.what());
        return 2;
    } catch (const vboard::BoardError& failure) {
        std::fprintf(stderr, "%s: %s\n", kProgram, failure.what());
        // Status 1 is for failures of the system, such as a missing controller; 2 is for input
        // that was refused.
        return 1;
    }
}
