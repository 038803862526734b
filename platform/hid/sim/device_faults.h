#pragma once

#include <cstdint>
#include <optional>

namespace hid::sim {

// How a plugged simulated device misbehaves right now; the backend's setters turn each switch.
struct DeviceFaults {
    // Every read fails with this code while it is set.
    std::optional<std::uint32_t> readError;
    // Writes fail at once.
    bool writeFails = false;
    // Reads stay pending (a wake or the slice ends them), writes and string requests fail.
    bool unresponsive = false;
    // Writes wait in the device until this is cleared or the device is unplugged.
    bool writesBlocked = false;
    // String requests wait until this is cleared or the device is unplugged.
    bool stringsBlocked = false;
    // String requests end at once without an answer.
    bool stringsUnanswered = false;
};

}  // namespace hid::sim
