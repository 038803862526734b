#pragma once

#include <atomic>
#include <deque>
#include <istream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/hid/plain_main_loop.h"

namespace ctl {

// Lines of a stream read on a thread of their own, so the main loop keeps running (and the
// system's device-change notifications keep arriving) while the next line is awaited.
class ScriptInput {
public:
    ScriptInput(std::istream& in, hid::PlainMainLoop& loop);
    ScriptInput(const ScriptInput&) = delete;
    ScriptInput& operator=(const ScriptInput&) = delete;
    // Joins the reader if the stream has ended; one still blocked on an open terminal or pipe
    // cannot be interrupted portably and is left to end with the process.
    ~ScriptInput();

    // Runs the loop until a line is there (returned), the stream has ended or `stop` is set
    // (nullopt).
    std::optional<std::string> next(const std::atomic<bool>& stop);

private:
    void read(std::istream& in);

    hid::PlainMainLoop& loop_;
    std::mutex mutex_;
    std::deque<std::string> lines_;
    bool ended_ = false;
    std::thread reader_;
};

}  // namespace ctl
