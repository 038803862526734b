// dorlit-ctl: the Dorlit board from the command line, for scripts and test rigs.
#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/plain_main_loop.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/ctl_session.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/script_input.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace {

// Set by Ctrl+C / SIGINT / SIGTERM; watch and script mode end at their next look.
std::atomic<bool> interrupted{false};

#ifdef _WIN32
BOOL WINAPI onConsoleControl(DWORD) {
    interrupted = true;
    return TRUE;
}

void catchInterrupts() {
    ::SetConsoleCtrlHandler(&onConsoleControl, TRUE);
    ::SetConsoleOutputCP(CP_UTF8);  // the output is UTF-8 text
}
#else
void onSignal(int) {
    interrupted = true;
}

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = ctl::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<ctl::UsageError>(&parsed)) {
        std::cerr << "dorlit-ctl: " << error->message << std::endl;
        return ctl::kUsageError;
    }
    const ctl::CtlOptions& options = std::get<ctl::CtlOptions>(parsed);
    catchInterrupts();

    hid::PlainMainLoop loop;
    const auto backend = hid::makeSystemBackend(board::accessHint("dorlit-ctl"));
    int status = ctl::kSuccess;
    {
        ctl::CtlSession session(
            *backend, loop,
            {std::cout, std::cerr, [] { return std::chrono::system_clock::now(); }, interrupted});
        if (options.command == ctl::Command::Script) {
            ctl::ScriptInput input(std::cin, loop);
            status = session.runScript(options, [&] { return input.next(interrupted); });
        } else {
            status = session.run(options);
        }
    }
    return status;
}
