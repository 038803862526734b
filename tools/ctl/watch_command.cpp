/*
 * Follows INT1 on one board and writes a line for each event. run() sets the data handler, claims
 * the board and then runs the session's loop; from there onReport turns reports into press and
 * release events, and onDeviceChange releases and reclaims the board. They share the claim, the
 * last known state and `failed_`, which ends the loop once set. Both handlers capture this object
 * and are removed before run() returns.
 */
#include "tools/ctl/watch_command.h"

#include <algorithm>

#include "board/dorlit_board.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/exit_status.h"

namespace ctl {
ParsedCommand parseWatchCommand(const CommandArguments& arguments) {
    WatchOptions options;
    for (const auto& [name, value] : arguments.options) {
        if (auto error = takeRunLimit(options, name, value)) {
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
    controller->OnDeviceData = [this](hid::TJvHidDevice*, std::uint8_t, const std::uint8_t* data,
                                      std::uint16_t size) { onReport(data, size); };
    int status = kSuccess;
    board_ = claimBoard(session, common, status);
    if (board_) {
        row_ = board_.row();
        // On failure cannotRead releases the claim and sets `failed_`, so the watching block below
        // is skipped.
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
        // An error outranks the timeout. The timeout itself is a failure only with --count: if 3
        // changes were wanted and 2 came, the status is kWatchTimeout, while a watch without a
        // count ends in success.
        status = failed_.value_or(timedOut && options_.count ? kWatchTimeout : kSuccess);
    }
    controller->OnDeviceData = nullptr;
    return status;
}

void WatchCommand::onReport(const std::uint8_t* data, std::uint16_t size) {
    const std::optional<bool> pressed = board::int1Pressed(data, size);
    // An unset `lastPressed_` differs from both states, so the first report of a claim always
    // passes this test.
    if (!pressed || lastPressed_ == pressed) {
        return;  // no INT1 byte (not from the board), or no change
    }
    // The first report of a claim tells where INT1 stands, not that it moved.
    WatchEvent event = *pressed ? WatchEvent::InitiallyPressed : WatchEvent::InitiallyReleased;
    // For the reports released, released, pressed, the events are InitiallyReleased, none,
    // Pressed, and `changes_` ends at 1.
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
        // The pin may have moved while the board was away, so the next claim starts from an
        // unknown state. `changes_` is kept, and the count goes on across a replug.
        lastPressed_.reset();
        write(WatchEvent::Unplugged, row_);
    }
    // After an unplug this does not return, so another matching board can be picked up in the same
    // call.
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
        // A board was found but none could be chosen; this ends the watch instead of waiting for
        // the next change.
        failed_ = pickStatus;
        return;
    }
    board_ = claimFound(*session_, *picked);
    if (!board_) {
        // `failed_` stays unset, so a claim that does not succeed is tried again at the next
        // device change.
        return;
    }
    // Renewed because the board picked may not be the one that left.
    row_ = board_.row();
    if (!opensForReading(*session_, board_.device())) {
        cannotRead();
        return;
    }
    write(WatchEvent::Plugged, row_);
}

void WatchCommand::cannotRead() {
    // Asked before the release, while the claim still gives access to the device.
    const bool accessDenied = board_.device().AccessDenied();
    board_.release();
    failed_ = session_->output().fail(
        kIoError, failureText(accessDenied, "cannot read the board's reports from ", row_.path));
}

bool WatchCommand::finished() const {
    // Output that can no longer be written ends the watch as well, since its events would reach
    // nobody.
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
