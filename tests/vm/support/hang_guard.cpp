/*
 * A watcher thread waits until the destructor sets done_ or the limit passes; in the second case
 * it ends the process with status 3.
 */
#include "tests/vm/support/hang_guard.h"

#include <cstdio>
#include <cstdlib>

namespace vmtest {

HangGuard::HangGuard(std::chrono::seconds limit, std::string step) {
    watcher_ = std::thread([this, limit, step = std::move(step)] {
        std::unique_lock lock(mutex_);
        if (!finished_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "HANG: %s did not finish within %lld s\n", step.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            // _Exit runs no destructors or atexit handlers, which might block on the hung step.
            std::_Exit(3);
        }
    });
}

HangGuard::~HangGuard() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    finished_.notify_all();
    watcher_.join();
}

}  // namespace vmtest
