#include "platform/hid/writing_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace hid {

struct WritingThread::State {
    std::unique_ptr<HidChannel> channel;
    // Channels of the device that must not close before the write in progress has ended.
    std::vector<std::unique_ptr<HidChannel>> closeAfter;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<std::uint8_t>> waiting;
    bool stopping = false;  // end once nothing waits
    bool cutOff = false;    // start no more writes
    bool writing = false;   // a write is with the system
    bool ended = false;     // the thread has left its loop

    explicit State(std::unique_ptr<HidChannel> c) : channel(std::move(c)) {}
};

namespace {

// The thread's loop. It holds its own reference to the state, so a stopped thread that still
// waits for the system closes the channels itself when it ends.
void writeQueuedReports(const std::shared_ptr<WritingThread::State>& state) {
    for (;;) {
        std::vector<std::uint8_t> report;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(
                lock, [&] { return state->cutOff || state->stopping || !state->waiting.empty(); });
            if (state->cutOff || state->waiting.empty()) {
                state->ended = true;
                state->changed.notify_all();
                return;
            }
            report = std::move(state->waiting.front());
            state->waiting.pop_front();
            state->writing = true;
        }
        // Nobody asks for the result: the next report carries the whole state again.
        std::uint32_t written = 0;
        static_cast<void>(state->channel->writeReport(report, written));
        {
            std::lock_guard lock(state->mutex);
            state->writing = false;
        }
        state->changed.notify_all();
    }
}

}  // namespace

WritingThread::WritingThread(std::unique_ptr<HidChannel> channel)
    : state_(std::make_shared<State>(std::move(channel))) {
    thread_ = std::thread([state = state_] { writeQueuedReports(state); });
}

WritingThread::~WritingThread() {
    stop(kStopWait);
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

void WritingThread::stop(std::chrono::milliseconds bound,
                         std::vector<std::unique_ptr<HidChannel>> closeAfter) {
    if (!thread_.joinable()) {
        return;
    }
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
    const bool ended = state_->changed.wait_for(lock, bound, [&] { return state_->ended; });
    state_->cutOff = true;
    state_->waiting.clear();
    if (ended || !state_->writing) {
        // Between two writes the thread sees the cut-off at once; join does not wait long.
        lock.unlock();
        state_->changed.notify_all();
        thread_.join();
        state_->channel.reset();
        return;
    }
    for (auto& channel : closeAfter) {
        state_->closeAfter.push_back(std::move(channel));
    }
    lock.unlock();
    thread_.detach();
}

}  // namespace hid
