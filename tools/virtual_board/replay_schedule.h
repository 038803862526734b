#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tools/recording/recording.h"

namespace vboard {

using recording::Microseconds;

// How a recording's input reports are played back in time.
struct ReplayTiming {
    double speed = 1.0;       // 2 plays twice as fast
    bool skipPauses = false;  // a wait over one second (after the speed) becomes one second
    bool loop = false;        // start again after the last report, until ended
    // The part of the recording to play, in its own time; without them from the first report
    // to the last, both included.
    std::optional<Microseconds> start;
    std::optional<Microseconds> stop;
};

// The latest a report is played after its round began, and so the longest a round lasts:
// later times saturate here. Fifty years is beyond any recording, yet small enough that the
// session's nanosecond clock adds a round's start and a report's time to its now without
// overflow, however long the recorded gaps and however slow the speed.
inline constexpr Microseconds kLatestPlayTime =
    std::chrono::duration_cast<Microseconds>(std::chrono::years(50));
static_assert(kLatestPlayTime.count() < std::chrono::nanoseconds::max().count() / 1000 / 3);

struct ScheduledReport {
    std::size_t index;  // into the recording's input reports
    Microseconds at;    // when it is sent, since the round began
};

// One pass over the chosen part of a recording.
struct ReplayRound {
    std::vector<ScheduledReport> reports;
    // From the round's beginning to the end of the chosen part: where the next round begins.
    Microseconds length{0};
};

// The round that plays the reports recorded at `times` (in time order) as `timing` asks; an
// error line when it asks for something that cannot be played (a stop before the start, a
// loop over a part that lasts no time).
std::variant<ReplayRound, std::string> scheduleRound(std::span<const Microseconds> times,
                                                     const ReplayTiming& timing);

}  // namespace vboard
