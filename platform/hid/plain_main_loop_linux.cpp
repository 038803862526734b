/*
 * Does the main loop's waiting on Linux. runOnce first runs what is queued; if that was nothing,
 * it waits on the condition variable when no descriptor is watched, and otherwise in poll on the
 * waker's eventfd and the watched descriptors. After a poll, posted calls run before descriptor
 * callbacks. Watches sit in a shared list as plain pointers and take themselves out when
 * destroyed.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/hid/plain_main_loop.h"

namespace hid {

// An eventfd: a post() counts it up, the wait drains it. Without one (fd -1) poll skips it and
// posted calls wait for the next slice.
class PlainMainLoop::Waker {
public:
    Waker() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    ~Waker() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    void signal() {
        if (fd_ >= 0) {
            const std::uint64_t one = 1;
            static_cast<void>(::write(fd_, &one, sizeof one));
        }
    }

    // One read resets the counter, so three posts need one drain. Being non-blocking, it also
    // returns at once when only a watched descriptor ended the poll.
    void drain() {
        std::uint64_t drained = 0;
        static_cast<void>(::read(fd_, &drained, sizeof drained));
    }

    int fd() const { return fd_; }

private:
    int fd_;
};

struct PlainMainLoop::Watch final : Subscription {
    // Weak, so a subscription destroyed after the loop finds the list gone and leaves it alone.
    std::weak_ptr<std::vector<Watch*>> list;
    int fd;
    std::function<void()> onReadable;

    Watch(std::weak_ptr<std::vector<Watch*>> l, int f, std::function<void()> callback)
        : list(std::move(l)), fd(f), onReadable(std::move(callback)) {}
    ~Watch() override {
        if (auto watches = list.lock()) {
            std::erase(*watches, this);
        }
    }
};

PlainMainLoop::PlainMainLoop() : waker_(std::make_unique<Waker>()) {}

PlainMainLoop::~PlainMainLoop() = default;

void PlainMainLoop::wake() {
    waker_->signal();
}

std::unique_ptr<Subscription> PlainMainLoop::watchReadable(int fd,
                                                           std::function<void()> onReadable) {
    auto watch = std::make_unique<Watch>(watches_, fd, std::move(onReadable));
    watches_->push_back(watch.get());
    return watch;
}

bool PlainMainLoop::runOnce(std::chrono::milliseconds timeout) {
    if (runPending() > 0) {
        return true;
    }
    if (watches_->empty()) {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, timeout, [this] { return !calls_.empty(); })) {
            return false;
        }
        lock.unlock();
        return runPending() > 0;
    }

    std::vector<pollfd> fds;
    // The waker takes slot 0, which is why the callback loop below starts at 1.
    fds.push_back({waker_->fd(), POLLIN, 0});
    for (const Watch* watch : *watches_) {
        fds.push_back({watch->fd, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0) {
        return false;
    }
    waker_->drain();
    bool ran = runPending() > 0;
    for (std::size_t i = 1; i < fds.size(); ++i) {
        // Not only POLLIN: poll also reports hang-ups and errors unasked, and those run the
        // callback too.
        if (fds[i].revents == 0) {
            continue;
        }
        // A callback may end watches, so look the fd up again before calling.
        const auto found = std::find_if(watches_->begin(), watches_->end(),
                                        [&](const Watch* w) { return w->fd == fds[i].fd; });
        if (found != watches_->end()) {
            // Copied because the callback may destroy its own watch, and with it the function
            // being run.
            auto callback = (*found)->onReadable;
            callback();
            ran = true;
        }
    }
    return ran;
}

}  // namespace hid
