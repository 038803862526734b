#pragma once

namespace ctl {

// What dorlit-ctl's exit status tells a script.
enum ExitStatus : int {
    kSuccess = 0,
    kIoError = 1,       // the system refused: no HID services, a write or open failed
    kUsageError = 2,    // bad arguments; nothing was done
    kNoBoard = 3,       // no attached board (with the asked-for serial number)
    kWatchTimeout = 4,  // watch --count N --timeout S ended before N changes
    // Ctrl+C or SIGTERM came while the board held a request past InterruptWatch::kGrace (128 +
    // SIGINT, as a shell reports a program that Ctrl+C ended).
    kInterrupted = 130
};

// descriptor exits as linters do.
inline constexpr int kDescriptorErrors = 1;   // the descriptor has errors (not warnings alone)
inline constexpr int kDescriptorNotRead = 2;  // nothing to check: no device, unreadable file

}  // namespace ctl
