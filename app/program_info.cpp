/*
 * Scans the command line for the program's own two options and, if either is there, writes one
 * text to standard output and returns an exit status. Without them it prints nothing and returns
 * an empty optional, so the caller goes on to start the window.
 */
#include "app/program_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "board/dorlit_board.h"

namespace app {
namespace {

constexpr const char* kProgram = "Zephan_HID";

std::string helpText() {
    return std::string("usage: ") + kProgram +
           " [Qt options]\n"
           "The window for the Dorlit evaluation board (USB HID " +
           board::usbId() +
           "): whether a board is plugged in,\n"
           "its eight LEDs (P1.16 to P1.23), its INT1 button and its USB strings.\n"
           "\n"
           "  --help, -h   this text\n"
           "  --version    the program's version\n"
           "Other arguments go to Qt (-platform NAME, -style NAME, ...).\n"
           "\n"
           "On Linux, access to the board without root comes from the udev rule\n" +
           std::string(board::kUdevRuleFile) +
           ". dorlit-ctl drives the board from the command line.\n";
}

}  // namespace

std::optional<int> answerProgramInfo(int argc, const char* const* argv) {
    bool help = false;
    bool version = false;
    // The program name is skipped; with an argc of 0 the offset stays 0, since a subspan starting
    // past the end is undefined.
    for (const std::string_view argument :
         std::span(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0)) {
        // Both flags are gathered over all arguments before either is acted on, so "--version
        // --help" still prints the help.
        help = help || argument == "--help" || argument == "-h";
        version = version || argument == "--version";
    }
    if (!help && !version) {
        return std::nullopt;
    }
    const std::string text =
        help ? helpText() : std::string(kProgram) + " " + ZEPHAN_VERSION + "\n";
    // Output is buffered, so a full disk may only show at the flush; checking it turns that into
    // status 1.
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace app
