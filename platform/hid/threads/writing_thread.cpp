#include "platform/hid/threads/writing_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/hid/devices/device_waits.h"

namespace hid {

struct WritingThread::State {
    ChannelOpener open;
    std::unique_ptr<HidChannel> channel;  // the thread's only

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<std::uint8_t>> waiting;
    bool stopping = false;  // end once nothing waits
    bool cutOff = false;    // start no more writes

    explicit State(ChannelOpener o) : open(std::move(o)) {}
};

namespace {

// The thread's loop. It holds its own reference to the state, so a stopped thread that still
// waits for the system closes its channel itself when it ends.
void writeQueuedReports(const std::shared_ptr<WritingThread::State>& state) {
    for (;;) {
        std::vector<std::uint8_t> report;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(
                lock, [&] { return state->cutOff || state->stopping || !state->waiting.empty(); });
            if (state->cutOff || state->waiting.empty()) {
                break;
            }
            report = std::move(state->waiting.front());
            state->waiting.pop_front();
        }
        if (!state->channel) {
            state->channel = state->open();
        }
        if (state->channel) {
            // Nobody asks for the result: the next report carries the whole state again.
            std::uint32_t written = 0;
            static_cast<void>(state->channel->writeReport(report, written));
        }
    }
    state->channel.reset();
}

}  // namespace

WritingThread::WritingThread(ChannelOpener open)
    : state_(std::make_shared<State>(std::move(open))),
      thread_([state = state_] { writeQueuedReports(state); }) {}

WritingThread::~WritingThread() {
    stop(waits::kStop);
}

void WritingThread::queue(std::vector<std::uint8_t> report) {
    if (report.empty()) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) {
            return;
        }
        std::erase_if(state_->waiting,
                      [&](const auto& waiting) { return waiting.front() == report.front(); });
        state_->waiting.push_back(std::move(report));
    }
    state_->changed.notify_all();
}

void WritingThread::stop(std::chrono::milliseconds bound) {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    if (!thread_.waitUntilEnded(bound)) {
        // Still with the system: what waits is dropped and no write starts after this one.
        {
            std::lock_guard lock(state_->mutex);
            state_->cutOff = true;
            state_->waiting.clear();
        }
        state_->changed.notify_all();
    }
    static_cast<void>(thread_.finish(std::chrono::milliseconds::zero()));
}

}  // namespace hid
