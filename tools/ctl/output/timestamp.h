#pragma once

#include <chrono>
#include <string>

namespace ctl {

// "2026-12-15T05:00:18.123Z": UTC with milliseconds, so lines from different machines and
// time zones sort and compare.
std::string utcTimestamp(std::chrono::system_clock::time_point when);

}  // namespace ctl
