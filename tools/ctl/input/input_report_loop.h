#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/hid/hid_backend.h"

namespace ctl {

// Why a loop of input report reads ended.
enum class ReportLoopEnd {
    Stopped,         // `keepReading` said no
    DeadlinePassed,  // before `keepReading` said no
    DeviceFailed,    // the device is gone, or its reports can no longer be read
};

// Reads `channel`'s input reports on the calling thread and hands each non-empty one, report
// ID byte first, to `onReport`, until `keepReading` (asked before every read) says no, the
// deadline passes or the device fails. No read waits longer than a short slice, so a stop
// request that only `keepReading` sees is answered well within a tenth of a second.
ReportLoopEnd readInputReports(hid::HidChannel& channel, const std::function<bool()>& keepReading,
                               std::optional<std::chrono::steady_clock::time_point> deadline,
                               const std::function<void(std::span<const std::uint8_t>)>& onReport);

}  // namespace ctl
