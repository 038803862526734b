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
