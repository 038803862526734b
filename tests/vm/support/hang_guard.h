#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vmtest {

// Limits of the VM tests. They only keep a missing event or a hung call from stalling the run:
// an emulated guest on a busy two-core machine runs many times slower than on an idle one, so
// they lie far beyond any normal duration and never measure speed.
inline constexpr std::chrono::seconds kWait{60};           // for an event or an output line
inline constexpr std::chrono::seconds kReleaseLimit{120};  // for a call that must return

// Ends the whole test program with a message when a step has not finished within a generous
// time: a hang in a kernel-facing call must fail the run, not stall it until the VM's own
// time-out. Not a timing check; the limit is far beyond any normal duration.
class HangGuard {
public:
    HangGuard(std::chrono::seconds limit, std::string step);
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
    ~HangGuard();

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread watcher_;
};

}  // namespace vmtest
