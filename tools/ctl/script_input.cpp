/*
 * Hands lines from a blocking stream to the main loop. A reader thread queues each line under the
 * mutex and posts an empty task to wake the loop, while next() alternates between checking the
 * queue and running the loop.
 */
#include "tools/ctl/script_input.h"

namespace ctl {

ScriptInput::ScriptInput(std::istream& in, hid::PlainMainLoop& loop)
    : loop_(loop), reader_([this, &in] { read(in); }) {}

ScriptInput::~ScriptInput() {
    bool ended = false;
    {
        std::lock_guard lock(mutex_);
        ended = ended_;
    }
    if (ended) {
        reader_.join();
    } else {
        reader_.detach();
    }
}

void ScriptInput::read(std::istream& in) {
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
        loop_.post([] {});  // wakes the loop
    }
    {
        // Set after the last line is queued; next() looks at it only once the queue is empty, so
        // no line is lost.
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    loop_.post([] {});
}

std::optional<std::string> ScriptInput::next(const std::atomic<bool>& stop) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (!lines_.empty()) {
                std::string line = std::move(lines_.front());
                lines_.pop_front();
                return line;
            }
            if (ended_) {
                return std::nullopt;
            }
        }
        // Checked after the queue, so a line already waiting is still returned when `stop` is set.
        if (stop) {
            return std::nullopt;
        }
        // Runs without the mutex held, so the reader can queue meanwhile; the 50 ms limit bounds
        // the wait before `stop` is looked at again.
        loop_.runOnce(std::chrono::milliseconds(50));
    }
}

}  // namespace ctl
