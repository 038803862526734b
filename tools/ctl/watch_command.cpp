#include "tools/ctl/watch_command.h"

#include <algorithm>
#include <charconv>

#include "board/dorlit_board.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/exit_status.h"

namespace ctl {
namespace {

constexpr auto kLoopSlice = std::chrono::milliseconds(50);

std::optional<unsigned> parseCount(const std::string& text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value == 0 || value > 1000000000) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ParsedCommand parseWatchCommand(const CommandArguments& arguments) {
    WatchOptions options;
    for (const auto& [name, value] : arguments.options) {
        if (name == "--count") {
            options.count = parseCount(value);
            if (!options.count) {
                return UsageError{"--count '" + value + "' is not a whole number from 1"};
            }
        } else {
            const auto seconds = parseSecondsOption(name, value);
            if (const auto* error = std::get_if<UsageError>(&seconds)) {
                return *error;
            }
            options.timeout = std::get<std::chrono::milliseconds>(seconds);
        }
    }
    return std::make_unique<WatchCommand>(options);
}

int WatchCommand::run(CtlSession& session, const CommonOptions& common) {
    session_ = &session;
    common_ = &common;
    hid::TJvHidDeviceController* controller = session.controller();
    if (controller == nullptr) {
        return noHidServices(session);
    }
    // Reading starts with a claim only when a data handler is set by then.
    controller->OnDeviceData = [this](hid::TJvHidDevice*, std::uint8_t, const std::uint8_t* data,
                                      std::uint16_t size) { onReport(data, size); };
    int status = kSuccess;
    board_ = claimBoard(session, common, status);
    if (board_) {
        row_ = board_.row();
        if (!opensForReading(session, board_.device())) {
            cannotRead();
            status = *failed_;
        }
    }
    bool timedOut = false;
    if (board_) {
        write(WatchEvent::Watching, row_);
        session.setOnDeviceChange([this] { onDeviceChange(); });
        timedOut = followBoard();
        session.setOnDeviceChange(nullptr);
        board_.release();
        status = failed_.value_or(timedOut && options_.count ? kWatchTimeout : kSuccess);
    }
    controller->OnDeviceData = nullptr;
    return status;
}

void WatchCommand::onReport(const std::uint8_t* data, std::uint16_t size) {
    const std::optional<bool> pressed = board::int1Pressed(data, size);
    if (!pressed || lastPressed_ == pressed) {
        return;  // no INT1 byte (not from the board), or no change
    }
    // The first report of a claim tells where INT1 stands, not that it moved.
    WatchEvent event = *pressed ? WatchEvent::InitiallyPressed : WatchEvent::InitiallyReleased;
    if (lastPressed_) {
        event = *pressed ? WatchEvent::Pressed : WatchEvent::Released;
        ++changes_;
    }
    lastPressed_ = pressed;
    write(event, {});
}

void WatchCommand::onDeviceChange() {
    // Follow the board through unplug and replug: release it when it goes, claim it (or the
    // board the options name) again when it comes back.
    if (board_ && !board_.device().Attached()) {
        board_.release();
        lastPressed_.reset();
        write(WatchEvent::Unplugged, row_);
    }
    if (board_ || failed_) {
        return;
    }
    const auto found = findBoards(*session_, *common_);
    if (found.empty()) {
        return;  // not back yet
    }
    int pickStatus = kSuccess;
    const FoundBoard* picked = pickBoard(*session_, *common_, found, pickStatus);
    if (picked == nullptr) {
        failed_ = pickStatus;
        return;
    }
    board_ = claimFound(*session_, *picked);
    if (!board_) {
        return;
    }
    row_ = board_.row();
    if (!opensForReading(*session_, board_.device())) {
        cannotRead();
        return;
    }
    write(WatchEvent::Plugged, row_);
}

void WatchCommand::cannotRead() {
    const bool accessDenied = board_.device().AccessDenied();
    board_.release();
    failed_ = session_->output().fail(
        kIoError, failureText(accessDenied, "cannot read the board's reports from ", row_.path));
}

bool WatchCommand::finished() const {
    return session_->stopRequested() || failed_ || !session_->output().good() ||
           (options_.count && changes_ >= *options_.count);
}

bool WatchCommand::followBoard() {
    const auto deadline = options_.timeout ? std::chrono::steady_clock::now() + *options_.timeout
                                           : std::chrono::steady_clock::time_point::max();
    while (!finished()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return true;
        }
        session_->loop().runOnce(std::min<std::chrono::milliseconds>(
            kLoopSlice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                            std::chrono::milliseconds(1)));
    }
    return false;
}

void WatchCommand::write(WatchEvent event, const BoardRow& row) {
    session_->output().write(formatWatchEvent(session_->now(), event, row, common_->json));
}

}  // namespace ctl
