#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "tools/virtual_board/board_transport.h"
#include "tools/virtual_board/replay_file.h"
#include "tools/virtual_board/replay_schedule.h"

namespace vboard {

// Plays a recording's input reports through the transport on their recorded timing, once the
// host has read the device for a moment, and prints each output report the host sends as a
// recording's output line, on the same clock. Runs until SIGINT, SIGTERM or SIGHUP; the device
// stays after the last report so that the host sees no unplug.
class ReplaySession {
public:
    ReplaySession(BoardTransport& transport, const ReplaySource& source, ReplayRound round,
                  bool loop);

    // Returns the exit status. The caller must have blocked SIGINT, SIGTERM and SIGHUP.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    // Starts the clock once the host has read the device for kHostSettle. On the gadget the
    // first report goes beforehand as a probe, which the function holds until the host reads.
    void awaitHost(Clock::time_point now);
    // Sends every report that is due; false when the transport has no room for the next yet.
    bool sendDue(Clock::time_point now);
    bool send(const ScheduledReport& report);
    // How long poll may sleep; nullopt for as long as nothing happens.
    std::optional<Clock::duration> sleepTime(Clock::time_point now) const;
    void showOutputReports();

    BoardTransport& transport_;
    const ReplaySource& source_;
    ReplayRound round_;
    bool loop_;
    bool started_ = false;
    bool probed_ = false;                            // gadget: the first report went as a probe
    std::optional<Clock::time_point> readingSince_;  // the host reads the device since
    bool waitingForRoom_ = false;  // gadget: the host has not read the report before yet
    bool finished_ = false;
    Clock::time_point playStart_{};
    Clock::time_point roundStart_{};
    std::size_t next_ = 0;  // into round_.reports
    std::size_t sent_ = 0;
    unsigned rounds_ = 1;
};

}  // namespace vboard
