#include "tools/ctl/input/script_input.h"

#include <array>
#include <utility>

namespace ctl {

ScriptInput::ScriptInput(int fd, hid::PlainMainLoop& loop)
    : loop_(loop), input_(fd), reader_([this] { read(); }) {}

ScriptInput::~ScriptInput() {
    input_.cancel();
    reader_.join();
}

void ScriptInput::read() {
    std::array<char, 4096> buffer{};
    std::string line;
    for (;;) {
        const auto got = input_.read(buffer);
        if (!got) {
            return;  // cancelled: nobody waits for lines any more
        }
        if (*got == 0) {
            break;
        }
        for (std::size_t i = 0; i < *got; ++i) {
            if (buffer[i] == '\n') {
                add(std::exchange(line, {}));
            } else {
                line += buffer[i];
            }
        }
    }
    if (!line.empty()) {
        add(std::move(line));
    }
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    loop_.post([] {});
}

void ScriptInput::add(std::string line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    loop_.post([] {});  // wakes the loop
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
        if (stop) {
            return std::nullopt;
        }
        loop_.runOnce(std::chrono::milliseconds(50));
    }
}

}  // namespace ctl
