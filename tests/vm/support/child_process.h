#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vmtest {

// A program run by a test, with pipes on its standard input and output (standard error goes
// into the same pipe). Ended with SIGKILL on destruction if still running.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& command);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Writes one line to the program's standard input.
    void sendLine(const std::string& line);
    void closeInput();

    // Waits for an output line that contains `text`; returns it, or nullopt on time-out or end
    // of output. Lines before it are consumed.
    std::optional<std::string> waitForLine(const std::string& text,
                                           std::chrono::milliseconds timeout);

    void signal(int number);
    // Waits for the end; the exit status, or nullopt on time-out or death by a signal.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

    // Everything the program printed so far (for failure messages).
    const std::string& output() const { return everything_; }

private:
    bool readSome(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    std::string everything_;
    bool ended_ = false;
};

}  // namespace vmtest
