#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/hid/main_loop/main_thread.h"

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
    // Queues the bound call itself: nothing is made per post. The returned object must not
    // outlive the loop.
    std::unique_ptr<RepeatedCall> bindRepeatedCall(std::function<void()> call) override;

    // Runs the calls queued so far (not those they queue in turn). Returns how many ran. When
    // a call throws, the calls after it stay queued and the exception goes on to the caller.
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
    // A bound call; owned by the loop, so that a queue entry never outlives it.
    struct Repeated {
        std::function<void()> call;
        bool queued = false;  // under mutex_
        bool bound = true;    // main thread: false once its RepeatedCall is gone
        int running = 0;      // main thread: runs in progress, nested ones included
    };
    class RepeatedHandle;

    // One queue entry: a posted call, or a bound one.
    struct Queued {
        std::function<void()> call;
        Repeated* repeated = nullptr;
    };

    // How the loop's thread waits right now. A post wakes that wait, and only its first post
    // does: a report costs one wake-up, and no system call while the loop is busy anyway.
    enum class Waiting { No, ForCalls, InSystemWait };

    void queue(Queued entry);
    // Ends a wait of the system's (poll, MsgWaitForMultipleObjectsEx). Thread-safe.
    void wake();
    // Main thread, under no lock: marks the system wait as begun, unless calls are queued
    // already (false: run them instead of waiting).
    bool beginSystemWait();
    void endSystemWait();
    void postRepeated(Repeated& repeated);
    void unbind(Repeated& repeated);
    // Frees the bound calls that were unbound and are no longer queued or running.
    void sweepUnbound();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<Queued> calls_;
    std::vector<Queued> spare_;  // an emptied batch, kept for its room
    Waiting waiting_ = Waiting::No;
    bool woken_ = false;  // the current wait was woken already
    std::unique_ptr<Waker> waker_;
    std::shared_ptr<std::vector<Watch*>> watches_ = std::make_shared<std::vector<Watch*>>();
    // Main thread only.
    std::vector<std::unique_ptr<Repeated>> repeated_;
    int runDepth_ = 0;  // runPending calls in progress, nested ones included
};

}  // namespace hid
