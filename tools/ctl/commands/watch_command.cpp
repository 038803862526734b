#include "tools/ctl/commands/watch_command.h"

#include <algorithm>

#include "board/dorlit_board.h"
#include "platform/hid/text/printable_text.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/exit_status.h"

namespace ctl {
ParsedCommand parseWatchCommand(const CommandArguments& arguments) {
    WatchOptions options;
    for (const auto& [name, value] : arguments.options) {
        if (name == "--decode") {
            options.decode = true;
        } else if (auto error = takeRunLimit(options, name, value)) {
            return *error;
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
    controller->OnDeviceData = [this](hid::TJvHidDevice*, std::uint8_t reportId,
                                      const std::uint8_t* data,
                                      std::uint16_t size) { onReport(reportId, data, size); };
    int status = kSuccess;
    board_ = claimBoard(session, common, status);
    if (board_) {
        row_ = board_.row();
        if (!opensForReading(board_.device())) {
            cannotRead();
            status = *failed_;
        } else if (!startDecoding()) {
            status = *failed_;
        }
    }
    bool timedOut = false;
    if (board_) {
        write(WatchEvent::Watching, row_);
        writeState();
        session.setOnDeviceChange([this] { onDeviceChange(); });
        timedOut = followBoard();
        session.setOnDeviceChange(nullptr);
        board_.release();
        status = failed_.value_or(timedOut && options_.count ? kWatchTimeout : kSuccess);
    }
    controller->OnDeviceData = nullptr;
    return status;
}

void WatchCommand::onReport(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) {
    if (finished()) {
        return;  // a report that was on its way when the watch ended: no line after the last
    }
    if (decoder_) {
        const auto values = decoder_->decode(reportId, {data, size});
        session_->output().write(formatDecodedReport(session_->now(), reportId,
                                                     values.value_or(std::vector<DecodedValue>{}),
                                                     common_->json));
    }
    const std::optional<bool> pressed = board::int1Pressed(data, size);
    if (!pressed || lastPressed_ == pressed) {
        return;  // no INT1 byte (not from the board), or no change
    }
    // Where the board did not tell its state, its first report does; that is no move.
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
    if (!opensForReading(board_.device())) {
        cannotRead();
        return;
    }
    if (!startDecoding()) {
        return;
    }
    write(WatchEvent::Plugged, row_);
    writeState();
}

void WatchCommand::writeState() {
    // Asked rather than awaited: a board that reports only on change would otherwise show its
    // first press as the state, and it would not count. The board numbers no reports.
    const std::vector<std::uint8_t> report = board_.device().ReadInputReport(0x00);
    lastPressed_ =
        report.empty() ? std::nullopt : board::int1Pressed(report.data() + 1, report.size() - 1);
    if (!lastPressed_) {
        write(WatchEvent::StateUnknown, {});  // the first report then gives the state
    } else {
        write(*lastPressed_ ? WatchEvent::InitiallyPressed : WatchEvent::InitiallyReleased, {});
    }
}

bool WatchCommand::startDecoding() {
    if (!options_.decode) {
        return true;
    }
    // Each plug may bring other firmware, so the descriptor is read at every claim.
    const std::vector<std::uint8_t> descriptor = board_.device().ReadReportDescriptor();
    if (descriptor.empty()) {
        board_.release();
        failed_ = session_->output().fail(
            kIoError, "cannot read the report descriptor of " + hid::printableText(row_.path));
        return false;
    }
    decoder_.emplace(descriptor);
    return true;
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
    return session_->runUntil([this] { return finished(); }, options_.timeout);
}

void WatchCommand::write(WatchEvent event, const BoardRow& row) {
    session_->output().write(formatWatchEvent(session_->now(), event, row, common_->json));
}

}  // namespace ctl
