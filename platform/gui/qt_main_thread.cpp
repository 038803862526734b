#include "platform/gui/qt_main_thread.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <utility>

namespace gui {
namespace {

#ifndef Q_OS_WIN
class ReadableWatch final : public hid::Subscription {
public:
    ReadableWatch(int fd, std::function<void()> onReadable) : notifier_(fd, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_,
                         [onReadable = std::move(onReadable)] { onReadable(); });
    }

private:
    QSocketNotifier notifier_;
};
#endif

}  // namespace

void QueuedCalls::push(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // One wake-up per call; each runs the oldest call left, which keeps the posting order.
    QMetaObject::invokeMethod(this, &QueuedCalls::runNext, Qt::QueuedConnection);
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

void QtMainThread::post(std::function<void()> call) {
    calls_.push(std::move(call));
}

std::unique_ptr<hid::Subscription> QtMainThread::watchReadable(int fd,
                                                               std::function<void()> onReadable) {
#ifdef Q_OS_WIN
    // Qt's notifiers there take sockets only; the Windows backend watches no descriptors.
    static_cast<void>(fd);
    static_cast<void>(onReadable);
    return nullptr;
#else
    return std::make_unique<ReadableWatch>(fd, std::move(onReadable));
#endif
}

}  // namespace gui
