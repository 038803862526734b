#pragma once

#include <cstdint>

// The codes a simulated read fails with. The simulation speaks Windows' codes, which a
// controller passes on to OnDeviceDataError unchanged as it does the real system's.
namespace hid::sim::system_error {

// A read on a channel opened without read access (ERROR_ACCESS_DENIED).
inline constexpr std::uint32_t kAccessDenied = 5;
// A read on a device that has been unplugged (ERROR_DEVICE_NOT_CONNECTED).
inline constexpr std::uint32_t kDeviceNotConnected = 1167;

}  // namespace hid::sim::system_error
