#include "platform/hid/plain_main_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace hid {

struct PlainMainLoop::Watch final : Subscription {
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

PlainMainLoop::PlainMainLoop()
    : owner_(std::this_thread::get_id()),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      watches_(std::make_shared<std::vector<Watch*>>()) {}

PlainMainLoop::~PlainMainLoop() {
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

void PlainMainLoop::post(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    posted_.notify_all();
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        static_cast<void>(::write(wakeFd_, &one, sizeof one));
    }
}

std::unique_ptr<Subscription> PlainMainLoop::watchReadable(int fd,
                                                           std::function<void()> onReadable) {
    auto watch = std::make_unique<Watch>(watches_, fd, std::move(onReadable));
    watches_->push_back(watch.get());
    return watch;
}

std::size_t PlainMainLoop::pendingCount() {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

int PlainMainLoop::runPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(calls_);
    }
    int ran = 0;
    while (!batch.empty()) {
        auto call = std::move(batch.front());
        batch.pop_front();
        call();
        ++ran;
    }
    return ran;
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
    fds.push_back({wakeFd_, POLLIN, 0});
    for (const Watch* watch : *watches_) {
        fds.push_back({watch->fd, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0) {
        return false;
    }
    std::uint64_t drained = 0;
    static_cast<void>(::read(wakeFd_, &drained, sizeof drained));
    bool ran = runPending() > 0;
    for (std::size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        // A callback may end watches, so look the fd up again before calling.
        const auto found = std::find_if(watches_->begin(), watches_->end(),
                                        [&](const Watch* w) { return w->fd == fds[i].fd; });
        if (found != watches_->end()) {
            auto callback = (*found)->onReadable;
            callback();
            ran = true;
        }
    }
    return ran;
}

bool PlainMainLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return done();
        }
        runOnce(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

}  // namespace hid
