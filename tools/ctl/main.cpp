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
#include "tools/ctl/standard_output.h"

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

void setUpSignals() {
    ::SetConsoleCtrlHandler(&onConsoleControl, TRUE);
    ::SetConsoleOutputCP(CP_UTF8);  // the output is UTF-8 text
}
#else
void onSignal(int) {
    interrupted = true;
}

void setUpSignals() {
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed pipe is a failed write that the program reports (or, in watch, its end), not
    // a silent death.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    auto parsed = ctl::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<ctl::UsageError>(&parsed)) {
        std::cerr << "dorlit-ctl: " << error->message << std::endl;
        return ctl::kUsageError;
    }
    setUpSignals();

    ctl::StandardOutput output;
    hid::PlainMainLoop loop;
    const auto backend = hid::makeSystemBackend(board::accessHint("dorlit-ctl"));
    int status = ctl::kSuccess;
    {
        ctl::CtlSession session(
            *backend, loop,
            {output.stream(), std::cerr, [] { return std::chrono::system_clock::now(); },
             interrupted, [&output] { return output.error(); }, 0});
        status = session.run(std::get<ctl::Invocation>(parsed));
    }
    // The session has reported a failed write already; a close can still fail where no
    // write did.
    const bool reported = static_cast<bool>(output.error());
    if (const auto error = output.close(); error && !reported && status == ctl::kSuccess) {
        std::cerr << "dorlit-ctl: " << ctl::outputFailureMessage(error) << std::endl;
        status = ctl::kIoError;
    }
    return status;
}
