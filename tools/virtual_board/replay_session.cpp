#include "tools/virtual_board/replay_session.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/hid/linux/unique_fd.h"
#include "tools/recording/recording_time.h"
#include "tools/recording/recording_writer.h"
#include "tools/virtual_board/board_error.h"
#include "tools/virtual_board/end_signals.h"

namespace vboard {
namespace {

// While the gadget is not yet configured by the host, the function refuses reports.
constexpr auto kProbeRetry = std::chrono::milliseconds(10);
// How long the host must have read the device before the first report goes: programs open a
// device briefly to look at it (a listing, dorlit-ctl's own rescan), and Linux's USB HID driver
// drops what arrives in the first 50 ms after an open.
constexpr auto kHostSettle = std::chrono::seconds(1);

timespec toTimespec(std::chrono::steady_clock::duration wait) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

ReplaySession::ReplaySession(BoardTransport& transport, const ReplaySource& source,
                             ReplayRound round, bool loop)
    : transport_(transport), source_(source), round_(std::move(round)), loop_(loop) {
    finished_ = round_.reports.empty();
}

int ReplaySession::run() {
    const hid::UniqueFd signals = watchEndSignals();
    std::printf("# waiting for the host to open the device\n");

    for (;;) {
        const auto now = Clock::now();
        if (!started_) {
            awaitHost(now);
        }
        if (started_ && !finished_) {
            waitingForRoom_ = !sendDue(now);
        }
        const bool waitForRoom = waitingForRoom_ || (probed_ && !started_ && !readingSince_);
        pollfd watched[2] = {
            {signals.get(), POLLIN, 0},
            {transport_.pollFd(),
             static_cast<short>(POLLIN | (waitForRoom ? transport_.inputRoomEvents() : 0)), 0}};
        const auto sleep = sleepTime(Clock::now());
        const timespec timeout = toTimespec(sleep.value_or(Clock::duration::zero()));
        if (::ppoll(watched, 2, sleep ? &timeout : nullptr, nullptr) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw BoardError(std::string("poll failed: ") + std::strerror(errno));
        }
        if (watched[0].revents != 0) {
            std::printf("# signal %s: ending after %zu input report(s)\n",
                        takeEndSignal(signals).c_str(), sent_);
            return 0;
        }
        if (watched[1].fd >= 0 && (watched[1].revents & POLLIN) != 0) {
            showOutputReports();
        }
    }
}

void ReplaySession::awaitHost(Clock::time_point now) {
    if (transport_.holdsInputUntilRead() && !probed_ && !finished_) {
        probed_ = send(round_.reports.front());
    }
    if (!transport_.hostReading()) {
        readingSince_.reset();
        return;
    }
    if (!readingSince_) {
        readingSince_ = now;
    }
    if (now - *readingSince_ < kHostSettle) {
        return;
    }
    started_ = true;
    playStart_ = now;
    roundStart_ = now;
    next_ = 0;  // the probe went to the host's opening, which drops what comes with it
    std::printf("# the host reads the device: playing\n");
}

bool ReplaySession::sendDue(Clock::time_point now) {
    for (;;) {
        if (next_ == round_.reports.size()) {
            if (!loop_) {
                finished_ = true;
                std::printf("# replay finished: %zu input report(s) sent\n", sent_);
                return true;
            }
            roundStart_ += round_.length;
            next_ = 0;
            std::printf("# round %u\n", ++rounds_);
        }
        const ScheduledReport& report = round_.reports[next_];
        if (roundStart_ + report.at > now) {
            return true;
        }
        if (!send(report)) {
            if (transport_.holdsInputUntilRead()) {
                return false;  // the host has not read the one before: try again on room
            }
            std::printf("# input report at %s s not sent: the host did not take it\n",
                        recording::formatTime(source_.inputReports[report.index].time).c_str());
        }
        ++next_;
    }
}

bool ReplaySession::send(const ScheduledReport& report) {
    const std::span<const std::uint8_t> bytes = source_.inputReports[report.index].bytes;
    // With numbered reports the recorded bytes start with the ID, which the transport adds.
    const bool taken = source_.identity.numberedReports
                           ? transport_.sendInput(bytes.front(), bytes.subspan(1))
                           : transport_.sendInput(0, bytes);
    sent_ += taken ? 1 : 0;
    return taken;
}

std::optional<ReplaySession::Clock::duration> ReplaySession::sleepTime(
    Clock::time_point now) const {
    if (!started_) {
        if (readingSince_) {
            return *readingSince_ + kHostSettle - now;
        }
        // Probing again shortly until the gadget takes the report; then POLLOUT tells.
        if (transport_.holdsInputUntilRead() && !probed_ && !finished_) {
            return kProbeRetry;
        }
        return std::nullopt;
    }
    if (finished_ || waitingForRoom_) {
        return std::nullopt;
    }
    const auto due = roundStart_ + round_.reports[next_].at;
    return due > now ? due - now : Clock::duration::zero();
}

void ReplaySession::showOutputReports() {
    const auto since = started_
                           ? std::chrono::duration_cast<Microseconds>(Clock::now() - playStart_)
                           : Microseconds(0);
    for (const OutputReport& report : transport_.receive()) {
        // As the host handed it to the system: the report-ID byte first, 0 without IDs.
        std::vector<std::uint8_t> bytes{report.reportId};
        bytes.insert(bytes.end(), report.data.begin(), report.data.end());
        std::fputs(recording::formatOutput(since, bytes).c_str(), stdout);
    }
    // Feature reports set and requests refused, as comments beside the output lines.
    for (const std::string& event : transport_.takeEvents()) {
        std::printf("# %s\n", event.c_str());
    }
}

}  // namespace vboard
