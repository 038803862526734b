#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/hid/main_loop/plain_main_loop.h"
#include "platform/hid/text/line_splitter.h"
#include "tools/ctl/input/cancellable_read.h"

namespace ctl {

// Lines of a file descriptor (0: standard input) read on a thread of their own, so the main
// loop keeps running (and the system's device-change notifications keep arriving) while the
// next line is awaited. Memory stays bounded whatever comes: lines are cut at
// kMaxScriptLineBytes, and the reader stays a few lines ahead of the commands at most.
class ScriptInput {
public:
    ScriptInput(int fd, hid::PlainMainLoop& loop);
    ScriptInput(const ScriptInput&) = delete;
    ScriptInput& operator=(const ScriptInput&) = delete;
    // Ends the read in progress and joins the reader: a line that comes later is not read.
    ~ScriptInput();

    // Runs the loop until a line is there (returned, without its CR LF or LF; an overlong one
    // with its start only), the input has ended or `stop` is set (nullopt). A last line
    // without a newline is a line.
    std::optional<hid::SplitLine> next(const std::atomic<bool>& stop);

private:
    void read();
    // False once the input is no longer wanted.
    bool add(hid::SplitLine line);

    hid::PlainMainLoop& loop_;
    CancellableRead input_;
    std::mutex mutex_;
    std::condition_variable room_;  // a line was taken, or the reader is to stop
    std::deque<hid::SplitLine> lines_;
    bool ended_ = false;
    bool cancelled_ = false;
    std::thread reader_;  // last: it starts once the members it uses are made
};

}  // namespace ctl
