/*
 * Formats a system clock time as fixed-width UTC text by splitting it into a calendar date and a
 * time of day.
 */
#include "tools/ctl/output/timestamp.h"

#include <cstdio>

namespace ctl {

std::string utcTimestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Rounding goes down, not towards zero, so the time of day stays non-negative before 1970 too:
    // 1 ms before the epoch becomes 1969-12-31T23:59:59.999Z.
    const auto milliseconds = floor<std::chrono::milliseconds>(when);
    const auto day = floor<days>(milliseconds);
    const year_month_day date{day};
    const hh_mm_ss time{milliseconds - day};
    char text[32];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

}  // namespace ctl
