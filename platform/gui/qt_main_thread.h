#pragma once

#include "platform/gui/queued_calls.h"
#include "platform/hid/main_thread.h"

namespace gui {

// The main thread of the HID layer on Qt's event loop. Make it on the main thread, before the
// objects that post to it, and destroy it after them: calls still queued then are dropped.
class QtMainThread final : public hid::MainThread {
public:
    QtMainThread() = default;

    // Thread-safe: a queued call to the main thread's event loop, in posting order.
    void post(std::function<void()> call) override;

    // A socket notifier on `fd`; runs `onReadable` from the loop while the subscription lives.
    std::unique_ptr<hid::Subscription> watchReadable(int fd,
                                                     std::function<void()> onReadable) override;

private:
    // Its destruction drops the calls not yet run.
    QueuedCalls calls_;
};

}  // namespace gui
