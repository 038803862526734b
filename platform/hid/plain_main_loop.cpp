#include "platform/hid/plain_main_loop.h"

#include <algorithm>

namespace hid {

// The waiting half (runOnce, watchReadable, makeWaker) lives in plain_main_loop_posix.cpp and
// plain_main_loop_windows.cpp; the queue here is the same on every system.

PlainMainLoop::PlainMainLoop()
    : owner_(std::this_thread::get_id()),
      waker_(makeWaker()),
      watches_(std::make_shared<std::vector<Watch*>>()) {}

PlainMainLoop::~PlainMainLoop() = default;

void PlainMainLoop::post(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    posted_.notify_all();
    if (waker_) {
        waker_->signal();
    }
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
        if (left.count() <= 0) {
            return done();
        }
        runOnce(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

}  // namespace hid
