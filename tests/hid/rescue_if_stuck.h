#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Watches a call on the test's thread that must not wait for the device: if it still runs
// after the guard, `rescue` frees the device so the test ends with a failure, not a hang.
class RescueIfStuck {
public:
    // Only to keep a fault from hanging the run; no timing is asserted.
    static constexpr std::chrono::seconds kRescueAfter{20};

    explicit RescueIfStuck(std::function<void()> rescue)
        : watcher_([this, rescue = std::move(rescue)] {
              std::unique_lock lock(mutex_);
              if (!finished_.wait_for(lock, kRescueAfter, [&] { return done_; })) {
                  rescued_ = true;
                  rescue();
              }
          }) {}
    RescueIfStuck(const RescueIfStuck&) = delete;
    RescueIfStuck& operator=(const RescueIfStuck&) = delete;
    ~RescueIfStuck() { static_cast<void>(returnedOnItsOwn()); }

    // Ends the watch; false when the call needed the rescue to return.
    bool returnedOnItsOwn() {
        if (watcher_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                done_ = true;
            }
            finished_.notify_all();
            watcher_.join();
        }
        return !rescued_;
    }

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool rescued_ = false;
    std::thread watcher_;
};

// How long a test lets a call that must not wait for the device run before it counts as stuck.
// Only to keep a fault from hanging the run; no timing is asserted.
inline constexpr auto kHangGuard = RescueIfStuck::kRescueAfter;

// Polls `done`, from a thread other than the one stuck, until it holds or the rescue's time
// runs out. Only to keep a fault from hanging the run; no timing is asserted.
inline bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + RescueIfStuck::kRescueAfter;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
