#include "platform/gui/qt_main_thread.h"

#include <QSocketNotifier>

namespace gui {
namespace {

class ReadableWatch final : public hid::Subscription {
public:
    ReadableWatch(int fd, std::function<void()> onReadable) : notifier_(fd, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_,
                         [onReadable = std::move(onReadable)] { onReadable(); });
    }

private:
    QSocketNotifier notifier_;
};

}  // namespace

void QtMainThread::post(std::function<void()> call) {
    calls_.push(std::move(call));
}

std::unique_ptr<hid::Subscription> QtMainThread::watchReadable(int fd,
                                                               std::function<void()> onReadable) {
    return std::make_unique<ReadableWatch>(fd, std::move(onReadable));
}

}  // namespace gui
