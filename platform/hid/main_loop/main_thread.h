#pragma once

#include <functional>
#include <memory>

namespace hid {

// A registration that ends when the object is destroyed.
class Subscription {
public:
    virtual ~Subscription() = default;
};

// A call bound once to the main thread and posted any number of times; see
// MainThread::bindRepeatedCall.
class RepeatedCall {
public:
    virtual ~RepeatedCall() = default;

    // Thread-safe. Queues the call to run once on the main thread, after every call queued
    // before it; nothing more while it is queued and has not started.
    virtual void post() = 0;
};

// The seam to the program's main loop. The controller runs every handler of its owner through
// it; the GUI implements it on Qt's event loop, the command-line tool on a plain poll loop and
// the tests on a hand-cranked queue.
class MainThread {
public:
    virtual ~MainThread() = default;

    // Thread-safe. Queues `call` to run on the main thread after every call queued before it.
    // Calls still queued when the main loop ends are dropped.
    virtual void post(std::function<void()> call) = 0;

    // Main thread only. Runs `onReadable` on the main thread each time `fd` becomes readable,
    // until the returned subscription is destroyed. Returns nullptr where the loop cannot
    // watch file descriptors.
    virtual std::unique_ptr<Subscription> watchReadable(int fd,
                                                        std::function<void()> onReadable) = 0;

    // Main thread only. Binds `call` for repeated posting, as a reading thread posts one
    // delivery per report. The call never runs after the returned object is destroyed, which
    // happens on the main thread while the loop still exists. This default posts a fresh call
    // each time; a loop that can queue the bound call as it is overrides it.
    virtual std::unique_ptr<RepeatedCall> bindRepeatedCall(std::function<void()> call);
};

}  // namespace hid
