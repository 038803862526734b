/*
 * Turns the ending signals into a descriptor that a poll loop can watch, then into a name. The set
 * must be blocked first, since an unblocked signal takes its usual action instead of waiting to be
 * read.
 */
#include "tools/virtual_board/end_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/virtual_board/board_error.h"

namespace vboard {

sigset_t endSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

hid::UniqueFd watchEndSignals() {
    const sigset_t signals = endSignals();
    hid::UniqueFd watch(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!watch) {
        throw BoardError(std::string("cannot watch signals: ") + std::strerror(errno));
    }
    return watch;
}

std::string takeEndSignal(const hid::UniqueFd& watch) {
    signalfd_siginfo info{};
    // Non-blocking: with no signal pending the read fails at once.
    if (::read(watch.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
        return {};
    }
    const char* name = sigabbrev_np(static_cast<int>(info.ssi_signo));
    return name != nullptr ? name : "";
}

}  // namespace vboard
