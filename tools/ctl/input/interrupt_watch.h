#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/hid/main_loop/plain_main_loop.h"

namespace ctl {

// Ctrl+C, SIGINT and SIGTERM (on Windows the console's Ctrl+C, Ctrl+Break and close) for
// dorlit-ctl: each sets the stop flag and wakes the main loop at once, so every wait of a
// command sees it. Where the main thread has not ended the command kGrace later, it is inside a
// device call the system holds; the program then writes one error line and ends itself with
// kInterrupted. One per process, made before any other thread; `loop` must outlive it.
class InterruptWatch {
public:
    explicit InterruptWatch(hid::PlainMainLoop& loop);
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
    // Stops watching; an interrupt after this is no longer forced.
    ~InterruptWatch();

    // Set by the first interrupt. Thread-safe.
    const std::atomic<bool>& stop() const { return stop_; }

    // Long enough for a command to finish the step it is in and say how it ended; short enough
    // that the user sees Ctrl+C take effect at once.
    static constexpr std::chrono::milliseconds kGrace{500};

private:
    struct System;  // the signal thread on Linux, the console handler's registration on Windows

    hid::PlainMainLoop& loop_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<System> system_;
};

// The one line written before a forced end.
inline constexpr char kForcedEndLine[] =
    "dorlit-ctl: interrupted while the board held a request; ending without its answer\n";

}  // namespace ctl
