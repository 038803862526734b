/*
 * Holds calls posted from other threads under one lock and runs them on the loop's thread. A post
 * signals both the condition variable and the waker, since runOnce may be waiting on either.
 * runPending takes the whole queue in one swap and runs it unlocked, so a call may post more;
 * those wait for the next run.
 */
#include "platform/hid/plain_main_loop.h"

#include <algorithm>

namespace hid {

// The waiting half (the waker, runOnce, watchReadable) lives in plain_main_loop_linux.cpp and
// plain_main_loop_windows.cpp.

void PlainMainLoop::post(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    posted_.notify_all();
    wake();
}

std::size_t PlainMainLoop::pendingCount() {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

int PlainMainLoop::runPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(calls_);
    }
    int ran = 0;
    while (!batch.empty()) {
        auto call = std::move(batch.front());
        batch.pop_front();
        call();
        ++ran;
    }
    return ran;
}

bool PlainMainLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so 0.6 ms left counts as 0 and ends the wait.
        if (left.count() <= 0) {
            return done();
        }
        runOnce(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

}  // namespace hid
