#pragma once

#include <functional>
#include <memory>

namespace hid {

// A registration that ends when the object is destroyed.
class Subscription {
public:
    virtual ~Subscription() = default;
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
};

}  // namespace hid
