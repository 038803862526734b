#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "platform/hid/threads/detachable_thread.h"

namespace hid {

// A thread of the device layer that runs the jobs queued on it one at a time, in order: a
// device's string requests and synchronous writes, the controller's scans. A job may wait for
// the device as long as the system lets it; its owner never does.
class JobThread {
public:
    // Starts the thread. `atEnd` runs on it after its last job, to close what the jobs opened.
    explicit JobThread(std::function<void()> atEnd = {});
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;
    // stop() with no wait, where the owner did not call it.
    ~JobThread();

    // Thread-safe, returns at once. Queues `job` behind the others; dropped after stop().
    void queue(std::function<void()> job);

    // Owner's thread. Drops the jobs not yet started and waits at most `bound` for the one in
    // progress and `atEnd`; a thread still inside the system then ends on its own once the
    // system returns. True when the thread has ended.
    bool stop(std::chrono::milliseconds bound);

    // Owner's thread. Runs `job` on the thread and waits at most `bound` for its result;
    // nothing when it did not come in time (the job still runs, its result goes nowhere).
    template <class Result>
    std::optional<Result> runWaiting(std::function<Result()> job, std::chrono::milliseconds bound) {
        auto promise = std::make_shared<std::promise<Result>>();
        std::future<Result> result = promise->get_future();
        queue([promise, job = std::move(job)] { promise->set_value(job()); });
        if (result.wait_for(bound) != std::future_status::ready) {
            return std::nullopt;
        }
        try {
            return result.get();
        } catch (const std::future_error&) {
            return std::nullopt;  // dropped by a stop before it ran
        }
    }

    struct Queue;  // shared with the thread, which may outlive this object

private:
    std::shared_ptr<Queue> queue_;
    DetachableThread thread_;
};

}  // namespace hid
