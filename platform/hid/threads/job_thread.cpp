/*
 * Runs queued jobs in order on one thread, over a queue that the thread and its owner share by
 * pointer. Jobs are added and taken under the lock but run outside it; stopping sets a flag that
 * the loop checks before it takes another job.
 */
#include "platform/hid/threads/job_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace hid {

struct JobThread::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;

    // The thread's loop: the next job, or nothing once stopping.
    std::function<void()> next() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || !jobs.empty(); });
        // Stopping wins over jobs still queued; the empty function returned here ends the loop in
        // runJobs().
        if (stopping) {
            return nullptr;
        }
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        return job;
    }
};

namespace {

void runJobs(const std::shared_ptr<JobThread::Queue>& queue, const std::function<void()>& atEnd) {
    while (std::function<void()> job = queue->next()) {
        job();
    }
    if (atEnd) {
        atEnd();
    }
}

}  // namespace

JobThread::JobThread(std::function<void()> atEnd)
    : queue_(std::make_shared<Queue>()),
      thread_([queue = queue_, atEnd = std::move(atEnd)] { runJobs(queue, atEnd); }) {}

JobThread::~JobThread() {
    static_cast<void>(stop(std::chrono::milliseconds::zero()));
}

void JobThread::queue(std::function<void()> job) {
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->stopping) {
            return;
        }
        queue_->jobs.push_back(std::move(job));
    }
    queue_->changed.notify_all();
}

bool JobThread::stop(std::chrono::milliseconds bound) {
    // Outlives the lock below, so the dropped jobs and what they captured are destroyed with the
    // mutex free, once finish() has returned.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        dropped.swap(queue_->jobs);
    }
    queue_->changed.notify_all();
    return thread_.finish(bound);
}

}  // namespace hid
