#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vmtest {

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
