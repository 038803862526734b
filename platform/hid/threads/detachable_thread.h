#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace hid {

// A thread its owner waits for a bounded time only: one stuck in a system call the device
// never completes is left to end on its own when the system gives the call back. Its body must
// therefore hold only what it shares (by shared_ptr), never its owner.
class DetachableThread {
public:
    explicit DetachableThread(std::function<void()> body);
    DetachableThread(const DetachableThread&) = delete;
    DetachableThread& operator=(const DetachableThread&) = delete;
    // finish() with no wait, where the owner did not call it.
    ~DetachableThread();

    // Owner's thread. Waits at most `bound` for the body to return; true when it has.
    bool waitUntilEnded(std::chrono::milliseconds bound);

    // Owner's thread. Waits at most `bound` for the body to return; then joins the thread, or
    // else leaves it to end on its own. True when it was joined. Later calls return at once.
    bool finish(std::chrono::milliseconds bound);

private:
    struct Ending {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    std::shared_ptr<Ending> ending_;
    std::thread thread_;
};

}  // namespace hid
