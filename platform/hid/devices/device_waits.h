#pragma once

#include <chrono>

// Every bound the device layer puts on a wait for a device, in one place. No thread of the
// device layer waits for a device without one of these, and the main thread waits for none.
namespace hid::waits {

// A release (and the end of a visit) waits this long for a device's threads to finish what
// they hold, then leaves a thread still inside a system call to end on its own: a board that
// takes its reports finishes within its polling interval, a few milliseconds, and a quarter of
// a second keeps the release of a stuck one from feeling like a hang.
inline constexpr std::chrono::milliseconds kStop{250};

// A synchronous output report (dorlit-ctl) and, on Windows, every overlapped write before it is
// cancelled: a board that reads its OUT endpoint takes a report within milliseconds; one second
// tells a stuck board apart even on a loaded machine, well before Linux's own 5 s.
inline constexpr std::chrono::milliseconds kWrite{1000};

// A synchronous string or descriptor read, opening included: the serial number costs two USB
// control requests, which the Linux backend gives up after kStringRequest each.
inline constexpr std::chrono::milliseconds kQuery{2500};

// One string descriptor request on Linux (a libusb control request), before it is given up as
// unanswered: a board answers within milliseconds, and one second keeps two of them, the
// serial number's, within kQuery.
inline constexpr std::chrono::milliseconds kStringRequest{1000};

// A report request (get or set, input or feature) on Windows, before it is cancelled: a device
// that answers does so within milliseconds, and a board's state after a second is simply
// unknown. Linux's kernel gives such a request up on its own, after 5 s.
inline constexpr std::chrono::milliseconds kReportRequest{1000};

// One release's kStop: the threads a release (or the controller's end) stops wait against one
// deadline, so it waits kStop at most in all, however many of them the system holds.
class StopDeadline {
public:
    // What is left of the bound, never below zero.
    std::chrono::milliseconds left() const {
        const auto rest = end_ - std::chrono::steady_clock::now();
        return rest <= rest.zero() ? std::chrono::milliseconds::zero()
                                   : std::chrono::ceil<std::chrono::milliseconds>(rest);
    }

private:
    std::chrono::steady_clock::time_point end_ = std::chrono::steady_clock::now() + kStop;
};

}  // namespace hid::waits
