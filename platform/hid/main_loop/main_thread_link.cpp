#include "platform/hid/main_loop/main_thread_link.h"

#include <utility>

namespace hid {

void MainThreadLink::post(std::function<void()> call) {
    // Held while posting, so close() cannot return while the main thread is still being used.
    std::lock_guard lock(mutex_);
    if (mainThread_ == nullptr) {
        return;
    }
    mainThread_->post([link = shared_from_this(), call = std::move(call)] {
        if (link->isOpen()) {
            call();
        }
    });
}

void MainThreadLink::close() {
    std::lock_guard lock(mutex_);
    mainThread_ = nullptr;
}

bool MainThreadLink::isOpen() const {
    std::lock_guard lock(mutex_);
    return mainThread_ != nullptr;
}

}  // namespace hid
