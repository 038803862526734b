#pragma once

#include <signal.h>

#include <string>

#include "platform/hid/linux/unique_fd.h"

namespace vboard {

// SIGINT, SIGTERM and SIGHUP: the signals that end the board. The program blocks them from
// the start, so that they end the session's loop and the transport's teardown runs.
sigset_t endSignals();

// A descriptor that becomes readable when one of them arrives; throws BoardError.
hid::UniqueFd watchEndSignals();

// The abbreviation of the signal that `watch` reports ("INT"), or "" when none could be read.
std::string takeEndSignal(const hid::UniqueFd& watch);

}  // namespace vboard
