#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/hid/linux/unique_fd.h"
#include "platform/hid/main_loop/plain_main_loop.h"

namespace hid {

// An eventfd: a post() counts it up, the wait drains it. Without one (fd -1) poll skips it and
// posted calls wait for the next slice.
class PlainMainLoop::Waker {
public:
    Waker() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void signal() {
        if (fd_) {
            const std::uint64_t one = 1;
            // A failed write leaves the count where it was, which still wakes the loop.
            [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
        }
    }

    void drain() {
        std::uint64_t drained = 0;
        // Nothing to read means nothing was signalled; either way the count is zero after.
        [[maybe_unused]] const ssize_t taken = ::read(fd_.get(), &drained, sizeof drained);
    }

    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
};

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
        waiting_ = Waiting::ForCalls;
        woken_ = false;
        const bool posted = posted_.wait_for(lock, timeout, [this] { return !calls_.empty(); });
        waiting_ = Waiting::No;
        lock.unlock();
        return posted && runPending() > 0;
    }

    // Loops watch a descriptor or two: the poll set lives on the stack, not on the heap.
    constexpr std::size_t kOnStack = 8;
    std::array<pollfd, kOnStack> onStack;
    std::vector<pollfd> onHeap;
    const std::size_t count = 1 + watches_->size();
    if (count > kOnStack) {
        onHeap.resize(count);
    }
    pollfd* const fds = count > kOnStack ? onHeap.data() : onStack.data();
    fds[0] = {waker_->fd(), POLLIN, 0};
    for (std::size_t i = 1; i < count; ++i) {
        fds[i] = {(*watches_)[i - 1]->fd, POLLIN, 0};
    }
    if (!beginSystemWait()) {
        return runPending() > 0;
    }
    const int ready = ::poll(fds, count, static_cast<int>(timeout.count()));
    endSystemWait();
    // The calls run before the waker is drained: a report's handler is what the wake-up was
    // for. A post from now on finds the loop not waiting and leaves the waker alone.
    bool ran = runPending() > 0;
    if (ready <= 0) {
        return ran;
    }
    if ((fds[0].revents & POLLIN) != 0) {
        waker_->drain();
    }
    for (std::size_t i = 1; i < count; ++i) {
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

}  // namespace hid
