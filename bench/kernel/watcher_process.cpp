/*
 * Runs a watcher program as a child and turns its piped standard output into timed answers. The
 * constructor forks and executes it, nextLine gathers pipe bytes into whole lines, and waitReady
 * and nextChange both consume those lines, so waitReady belongs first: nextChange would take the
 * ready line and reject it. The destructor kills and reaps the child.
 */
#include "bench/kernel/watcher_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kbench {

WatcherProcess::WatcherProcess(const std::string& program, const std::string& node) {
    int pipeFds[2];
    // Close-on-exec drops both original pipe ends at execv; the copy dup2 puts on standard output
    // lacks the flag and survives.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(node.c_str()),
                              nullptr};
        ::execv(program.c_str(), argv);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        _exit(127);
    }
    ::close(pipeFds[1]);
    // With the parent's write end closed, the read end reports end of file once the child is gone.
    output_ = pipeFds[0];
}

WatcherProcess::~WatcherProcess() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Waiting is retried after a signal so that the killed child does not remain a zombie.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(output_);
}

std::optional<std::string> WatcherProcess::nextLine(
    std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Buffered lines are served before the deadline is looked at, so one already received is
        // returned even when time is up.
        const auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        // Rounding up keeps a remainder of 0.4 ms from becoming a zero wait; the floor of 0
        // matters because a negative timeout makes poll wait forever.
        const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()),
                                   std::chrono::milliseconds(0));
        pollfd output{output_, POLLIN, 0};
        const int ready = ::poll(&output, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char chunk[4096];
        const ssize_t n = ::read(output_, chunk, sizeof chunk);
        if (n <= 0) {
            return std::nullopt;  // the watcher ended
        }
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
}

bool WatcherProcess::waitReady(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // One deadline covers all the lines read here, and lines before the ready line are discarded.
    while (const auto line = nextLine(deadline)) {
        if (*line == "ready") {
            return true;
        }
    }
    return false;
}

std::optional<ChangeLine> WatcherProcess::nextChange(std::chrono::milliseconds timeout) {
    const auto line = nextLine(std::chrono::steady_clock::now() + timeout);
    if (!line) {
        return std::nullopt;
    }
    ChangeLine change;
    unsigned value = 0;
    const char* end = line->data() + line->size();
    auto parsed = std::from_chars(line->data(), end, value);
    // For "1 5000", value becomes 1 and parsing stops at the space; the time is then read from the
    // character after it. A malformed line is consumed and gives nullopt, just as a timeout does.
    if (parsed.ec != std::errc{} || parsed.ptr == end || *parsed.ptr != ' ') {
        return std::nullopt;
    }
    parsed = std::from_chars(parsed.ptr + 1, end, change.printedAt);
    // Checked before the narrowing below, which would turn 256 into 0.
    if (parsed.ec != std::errc{} || value > 0xFF) {
        return std::nullopt;
    }
    change.int1 = static_cast<std::uint8_t>(value);
    return change;
}

long WatcherProcess::contextSwitches() const {
    long total = 0;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            // Matching from the line's start keeps the first prefix from also matching the
            // nonvoluntary line.
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:")) {
                // stol skips the whitespace between the colon and the number.
                total += std::stol(line.substr(line.find(':') + 1));
            }
        }
    }
    return total;
}

}  // namespace kbench
