/*
 * Works out when each report of a recording is sent, counted from the start of a round.
 * scheduleRound() picks the reports in the asked range and adds up the waits between them, each
 * passed through playedAfter() for speed, pause limit and saturation.
 */
#include "tools/virtual_board/replay_schedule.h"

#include <algorithm>
#include <cmath>

#include "tools/recording/recording_time.h"

namespace vboard {
namespace {

constexpr Microseconds kLongestPause = std::chrono::seconds(1);

// `at` moved on by the recorded wait `gap` (not negative) as it is played, saturating at
// kLatestPlayTime: the one place where played times grow.
Microseconds playedAfter(Microseconds at, Microseconds gap, const ReplayTiming& timing) {
    // A gap of 3 s at speed 2 becomes 1.5 s, and 1 s with skipPauses.
    double wait = std::round(static_cast<double>(gap.count()) / timing.speed);
    if (timing.skipPauses) {
        wait = std::min(wait, static_cast<double>(kLongestPause.count()));
    }
    // Compared as doubles, because converting a value too large for the integer type is undefined;
    // the negated form also catches a NaN.
    if (!(wait < static_cast<double>((kLatestPlayTime - at).count()))) {
        return kLatestPlayTime;
    }
    return at + Microseconds(static_cast<Microseconds::rep>(wait));
}

}  // namespace

std::variant<ReplayRound, std::string> scheduleRound(std::span<const Microseconds> times,
                                                     const ReplayTiming& timing) {
    if (timing.start && timing.stop && *timing.stop < *timing.start) {
        return "--stop " + recording::formatTime(*timing.stop) + " comes before --start " +
               recording::formatTime(*timing.start);
    }
    // With an explicit start the silence before the first report is kept: start 2 s and a report
    // at 2.5 s send it after 0.5 s.
    const Microseconds from =
        timing.start.value_or(times.empty() ? Microseconds(0) : times.front());
    const Microseconds to = timing.stop.value_or(times.empty() ? from : times.back());

    ReplayRound round;
    Microseconds previous = from;
    Microseconds at{0};
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (times[i] < from || times[i] > to) {
            continue;
        }
        at = playedAfter(at, times[i] - previous, timing);
        previous = times[i];
        round.reports.push_back({i, at});
    }
    if ((timing.start || timing.stop) && round.reports.empty()) {
        return "no input report between " + recording::formatTime(from) + " and " +
               recording::formatTime(to) + " s";
    }
    round.length = playedAfter(at, std::max(to - previous, Microseconds(0)), timing);
    // A round of no length would never move the loop's clock forward.
    if (timing.loop && (round.reports.empty() || round.length <= Microseconds(0))) {
        return "--loop needs a part of the recording that lasts some time; it holds " +
               std::to_string(round.reports.size()) + " report(s) over 0 s";
    }
    return round;
}

}  // namespace vboard
