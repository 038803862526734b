#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace gui {

// Calls from any thread, run one by one from the main thread's event loop in posting order.
// The calls travel through this queue under our own mutex and Qt carries only an argument-free
// wake-up, so the hand-over between threads is visible to ThreadSanitizer although Qt's own
// locks are not. Destroying the queue drops the calls not yet run.
class QueuedCalls final : public QObject {
    Q_OBJECT

public:
    QueuedCalls() = default;

    // Thread-safe.
    void push(std::function<void()> call);

private slots:
    void runNext();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

}  // namespace gui
