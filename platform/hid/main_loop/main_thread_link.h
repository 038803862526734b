#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/hid/main_loop/main_thread.h"

namespace hid {

// The way back to the main thread for threads of the device layer that may be left in a system
// call and outlive the controller: shared with them, closed at the controller's end, after
// which nothing is posted and nothing already posted runs.
class MainThreadLink : public std::enable_shared_from_this<MainThreadLink> {
public:
    // `mainThread` must outlive the close().
    explicit MainThreadLink(MainThread& mainThread) : mainThread_(&mainThread) {}
    MainThreadLink(const MainThreadLink&) = delete;
    MainThreadLink& operator=(const MainThreadLink&) = delete;

    // Any thread, never waits for the main thread. Queues `call` to run on the main thread
    // unless the link is closed by then; dropped once it is closed.
    void post(std::function<void()> call);

    // Main thread. Ends the link; waits only for a post in progress on another thread.
    void close();

    // Any thread, never waits for the main thread. False once closed.
    bool isOpen() const;

private:
    mutable std::mutex mutex_;
    MainThread* mainThread_;  // nullptr once closed
};

}  // namespace hid
