#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/hid/main_thread.h"

namespace hid {

// A main loop without a GUI toolkit: a queue of posted calls plus watched file descriptors
// (Linux) or the thread's window messages (Windows), run by whoever owns the thread that made
// it (the command-line tool, tests, benchmarks). The queue is the same on every system
// (plain_main_loop.cpp); the waiting is each system's own (plain_main_loop_<system>.cpp).
class PlainMainLoop final : public MainThread {
public:
    PlainMainLoop();
    PlainMainLoop(const PlainMainLoop&) = delete;
    PlainMainLoop& operator=(const PlainMainLoop&) = delete;
    ~PlainMainLoop() override;

    void post(std::function<void()> call) override;
    // nullptr on Windows, where the loop pumps window messages instead.
    std::unique_ptr<Subscription> watchReadable(int fd, std::function<void()> onReadable) override;

    // Runs the calls queued so far (not those they queue in turn). Returns how many ran.
    int runPending();

    // Runs calls and fd callbacks as they come until `done` holds or `timeout` passes.
    // Returns whether `done` held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Waits up to `timeout` for something to do, then does it. Returns whether anything ran.
    // On Windows, window messages of the loop's thread are dispatched here too.
    bool runOnce(std::chrono::milliseconds timeout);

    // Calls queued and not yet run. Thread-safe.
    std::size_t pendingCount();

private:
    // Lets post() end a wait in runOnce: an eventfd on Linux, an event on Windows.
    class Waker;
    struct Watch;

    // Ends a wait in runOnce now or makes the next one return at once. Thread-safe.
    void wake();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> calls_;
    std::unique_ptr<Waker> waker_;
    std::shared_ptr<std::vector<Watch*>> watches_ = std::make_shared<std::vector<Watch*>>();
};

}  // namespace hid
