// dorlit-ctl: the Dorlit board from the command line, for scripts and test rigs.
#include <chrono>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/main_loop/plain_main_loop.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/ctl_session.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/interrupt_watch.h"
#include "tools/ctl/output/stdout_stream.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace {

void setUpOutput() {
#ifdef _WIN32
    ::SetConsoleOutputCP(CP_UTF8);  // the output is UTF-8 text
#else
    // A closed pipe is a failed write that the program reports (or, in watch, its end), not
    // a silent death.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = ctl::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<ctl::UsageError>(&parsed)) {
        std::cerr << "dorlit-ctl: " << error->message << std::endl;
        return ctl::kUsageError;
    }
    setUpOutput();

    ctl::StdoutStream output;
    hid::PlainMainLoop loop;
    // Before the backend and the session, which may start threads: they inherit its signal mask.
    const ctl::InterruptWatch interrupts(loop);
    int status = ctl::kSuccess;
    {
        ctl::CtlSession session(
            hid::makeSystemBackend(board::accessHint("dorlit-ctl")), loop,
            {output.stream(), std::cerr, [] { return std::chrono::system_clock::now(); },
             interrupts.stop(), [&output] { return output.error(); }, 0});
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
