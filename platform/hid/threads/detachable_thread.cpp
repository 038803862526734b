/*
 * Runs a body on a thread that announces its end through a flag and condition variable in shared
 * state, so the owner can time its wait and then join or detach.
 */
#include "platform/hid/threads/detachable_thread.h"

#include <utility>

namespace hid {

DetachableThread::DetachableThread(std::function<void()> body)
    : ending_(std::make_shared<Ending>()) {
    // The lambda captures the shared state, not `this`: after a detach it still locks the mutex
    // and notifies when the owner may be gone.
    thread_ = std::thread([ending = ending_, body = std::move(body)]() mutable {
        body();
        // Whatever the body held is released here, before the thread is seen to end.
        body = nullptr;
        {
            std::lock_guard lock(ending->mutex);
            ending->done = true;
        }
        ending->ended.notify_all();
    });
}

DetachableThread::~DetachableThread() {
    static_cast<void>(finish(std::chrono::milliseconds::zero()));
}

bool DetachableThread::waitUntilEnded(std::chrono::milliseconds bound) {
    std::unique_lock lock(ending_->mutex);
    return ending_->ended.wait_for(lock, bound, [&] { return ending_->done; });
}

bool DetachableThread::finish(std::chrono::milliseconds bound) {
    if (!thread_.joinable()) {
        return false;
    }
    const bool done = waitUntilEnded(bound);
    if (done) {
        thread_.join();
    } else {
        thread_.detach();
    }
    return done;
}

}  // namespace hid
