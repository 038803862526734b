#include "platform/gui/queued_calls.h"

#include <QMetaObject>
#include <utility>

namespace gui {

void QueuedCalls::push(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // One wake-up per call; each runs the oldest call left, which keeps the posting order.
    QMetaObject::invokeMethod(this, "runNext", Qt::QueuedConnection);
}

void QueuedCalls::runNext() {
    std::function<void()> call;
    {
        std::lock_guard lock(mutex_);
        if (calls_.empty()) {
            return;
        }
        call = std::move(calls_.front());
        calls_.pop_front();
    }
    call();
}

}  // namespace gui
