#include "tools/virtual_board/replay_schedule.h"

#include <algorithm>
#include <cmath>

#include "tools/recording/recording_time.h"

namespace vboard {
namespace {

constexpr Microseconds kLongestPause = std::chrono::seconds(1);

// The recorded wait `gap` as it is played.
Microseconds playedWait(Microseconds gap, const ReplayTiming& timing) {
    const auto played = Microseconds(std::llround(static_cast<double>(gap.count()) / timing.speed));
    return timing.skipPauses ? std::min(played, kLongestPause) : played;
}

}  // namespace

std::variant<ReplayRound, std::string> scheduleRound(std::span<const Microseconds> times,
                                                     const ReplayTiming& timing) {
    if (timing.start && timing.stop && *timing.stop < *timing.start) {
        return "--stop " + recording::formatTime(*timing.stop) + " comes before --start " +
               recording::formatTime(*timing.start);
    }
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
        at += playedWait(times[i] - previous, timing);
        previous = times[i];
        round.reports.push_back({i, at});
    }
    if ((timing.start || timing.stop) && round.reports.empty()) {
        return "no input report between " + recording::formatTime(from) + " and " +
               recording::formatTime(to) + " s";
    }
    round.length = at + playedWait(std::max(to - previous, Microseconds(0)), timing);
    if (timing.loop && (round.reports.empty() || round.length <= Microseconds(0))) {
        return "--loop needs a part of the recording that lasts some time; it holds " +
               std::to_string(round.reports.size()) + " report(s) over 0 s";
    }
    return round;
}

}  // namespace vboard
