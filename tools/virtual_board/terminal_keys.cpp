/*
 * Saves the terminal's settings, switches it to unbuffered, unechoed input, and puts them back on
 * destruction only if the switch succeeded.
 */
#include "tools/virtual_board/terminal_keys.h"

namespace vboard {

TerminalKeys::TerminalKeys(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) {
        return;
    }
    termios keys = saved_;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // A read returns as soon as one byte is there, with no timeout.
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    changed_ = ::tcsetattr(fd_, TCSANOW, &keys) == 0;
}

TerminalKeys::~TerminalKeys() {
    if (changed_) {
        ::tcsetattr(fd_, TCSANOW, &saved_);
    }
}

}  // namespace vboard
