#include "tools/ctl/input/script_input.h"

#include <array>
#include <string_view>
#include <utility>

#include "tools/ctl/input/script_words.h"

namespace ctl {
namespace {

// How many lines the reader may hold that no command has taken yet: enough that a command
// never waits for the next line, few enough that the input's size does not matter.
constexpr std::size_t kLinesAhead = 64;

}  // namespace

ScriptInput::ScriptInput(int fd, hid::PlainMainLoop& loop)
    : loop_(loop), input_(fd), reader_([this] { read(); }) {}

ScriptInput::~ScriptInput() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    room_.notify_all();
    input_.cancel();
    reader_.join();
}

void ScriptInput::read() {
    std::array<char, 4096> buffer{};
    hid::LineSplitter splitter(kMaxScriptLineBytes);
    for (;;) {
        const auto got = input_.read(buffer);
        if (!got) {
            return;  // cancelled: nobody waits for lines any more
        }
        if (*got == 0) {
            break;
        }
        for (hid::SplitLine& line : splitter.add(std::string_view(buffer.data(), *got))) {
            if (!add(std::move(line))) {
                return;
            }
        }
    }
    if (auto last = splitter.finish(); last && !add(std::move(*last))) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    loop_.post([] {});
}

bool ScriptInput::add(hid::SplitLine line) {
    if (!line.overlong && line.text.ends_with('\r')) {
        line.text.pop_back();
    }
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return lines_.size() < kLinesAhead || cancelled_; });
        if (cancelled_) {
            return false;
        }
        lines_.push_back(std::move(line));
    }
    loop_.post([] {});  // wakes the loop
    return true;
}

std::optional<hid::SplitLine> ScriptInput::next(const std::atomic<bool>& stop) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (!lines_.empty()) {
                hid::SplitLine line = std::move(lines_.front());
                lines_.pop_front();
                room_.notify_one();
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
