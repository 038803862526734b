#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/recording/recording.h"

namespace recording {

// "<sec>.<usec>" with six digits of microseconds; a negative time is written as 0.
std::string formatTime(Microseconds time);

// "<sec>.<usec>": seconds as any run of digits (padded or not, at most 10^11 once the zeros in
// front are gone), then exactly six digits of microseconds; nullopt for anything else.
std::optional<Microseconds> parseTime(std::string_view text);

}  // namespace recording
