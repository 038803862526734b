#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/hid/main_loop/main_thread.h"

// The HID layer's main thread on Qt's event loop, and the queue its posted calls travel in.
namespace gui {

// Calls from any thread, run one by one from the main thread's event loop in posting order.
// The calls travel through this queue under our own mutex and Qt carries only an argument-free
// wake-up, so the hand-over between threads is visible to ThreadSanitizer although Qt's own
// locks are not. Destroying the queue drops the calls not yet run.
class QueuedCalls final : public QObject {
public:
    QueuedCalls() = default;

    // Thread-safe.
    void push(std::function<void()> call);

private:
    void runNext();

    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

// The main thread of the HID layer on Qt's event loop. Make it on the main thread, before the
// objects that post to it, and destroy it after them: calls still queued then are dropped.
class QtMainThread final : public hid::MainThread {
public:
    QtMainThread() = default;

    // Thread-safe: a queued call to the main thread's event loop, in posting order.
    void post(std::function<void()> call) override;

    // A socket notifier on `fd`; runs `onReadable` from the loop while the subscription lives.
    // nullptr on Windows, where the loop watches no file descriptors.
    std::unique_ptr<hid::Subscription> watchReadable(int fd,
                                                     std::function<void()> onReadable) override;

private:
    // Its destruction drops the calls not yet run.
    QueuedCalls calls_;
};

}  // namespace gui
