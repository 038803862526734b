#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kbench {

// One line a watcher wrote for a change.
struct ChangeLine {
    std::uint8_t int1 = 0;
    std::int64_t printedAt = 0;  // CLOCK_MONOTONIC nanoseconds
};

// A watcher program run as a child with its standard output on a pipe; killed and reaped when
// the object goes.
class WatcherProcess {
public:
    // Starts `program node`; throws std::runtime_error when it cannot be started.
    WatcherProcess(const std::string& program, const std::string& node);
    WatcherProcess(const WatcherProcess&) = delete;
    WatcherProcess& operator=(const WatcherProcess&) = delete;
    ~WatcherProcess();

    // Waits for the watcher's ready line; false when it ended or `timeout` passed first.
    bool waitReady(std::chrono::milliseconds timeout);

    // The next change line, or nullopt when none came within `timeout` or the watcher ended.
    std::optional<ChangeLine> nextChange(std::chrono::milliseconds timeout);

    // Context switches of all the watcher's threads so far, voluntary or not.
    long contextSwitches() const;

private:
    std::optional<std::string> nextLine(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int output_ = -1;
    std::string pending_;  // bytes read past the last whole line
};

}  // namespace kbench
