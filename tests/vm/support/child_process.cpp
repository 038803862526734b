/*
 * Runs a program with its input and output on pipes, so that a test can send it lines and watch
 * what it prints. Output is read only while a caller waits for a line or for the exit; both go
 * through one read step that feeds a buffer of unread lines and a full record. The destructor
 * kills and reaps a program whose exit was not seen.
 */
#include "tests/vm/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace vmtest {

using Clock = std::chrono::steady_clock;

ChildProcess::ChildProcess(const std::vector<std::string>& command) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the child from holding the parent's pipe ends, which would stop it from
    // ever seeing its input end; the dup2 copies do not inherit the flag.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> argv;
    for (const auto& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        ::dup2(fromChild[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
}

ChildProcess::~ChildProcess() {
    closeInput();
    if (output_ >= 0) {
        ::close(output_);
    }
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void ChildProcess::sendLine(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot write to the program");
    }
}

void ChildProcess::closeInput() {
    if (input_ >= 0) {
        ::close(input_);
        // Makes a second call, such as the destructor's, do nothing.
        input_ = -1;
    }
}

// False means timeout, error or end of output alike.
bool ChildProcess::readSome(std::chrono::milliseconds timeout) {
    pollfd watched{output_, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) <= 0) {
        return false;
    }
    char buffer[1024];
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    everything_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::optional<std::string> ChildProcess::waitForLine(const std::string& text,
                                                     std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Lines before the match are dropped with it: waiting for "b" in "a\nb\nc" returns "b" and
        // leaves the unfinished "c".
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (line.find(text) != std::string::npos) {
                return line;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !readSome(left)) {
            return std::nullopt;
        }
    }
}

void ChildProcess::signal(int number) {
    ::kill(pid_, number);
}

// Gives no value on a timeout or when a signal ended the program.
std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Keeps the destructor from signalling a process ID that may since belong to another
            // process.
            ended_ = true;
            // Collects what the program wrote just before it ended.
            while (readSome(std::chrono::milliseconds(0))) {
            }
            if (WIFEXITED(status)) {
                return WEXITSTATUS(status);
            }
            return std::nullopt;
        }
        // Keep the pipe drained so the program never blocks on a full pipe while ending.
        readSome(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

}  // namespace vmtest
