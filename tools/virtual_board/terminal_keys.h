#pragma once

#include <termios.h>

namespace vboard {

// Puts a terminal into single-key mode (no line editing, no echo) and restores it when
// destroyed. Ctrl+C still raises SIGINT.
class TerminalKeys {
public:
    explicit TerminalKeys(int fd);
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;
    ~TerminalKeys();

private:
    int fd_;
    termios saved_{};
    bool changed_ = false;
};

}  // namespace vboard
