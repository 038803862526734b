#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/hid/hid_backend.h"

namespace hid {

// Some devices answer the serial number request with their language-ID list (string
// descriptor 0); such a "serial number" is rejected. Asks `channel` for the list and tells
// whether `serial`, as the serial number request filled its buffer, stands: false where it
// begins with the list or no list came. Only what the list request wrote counts, not whether
// it succeeded. On the thread the channel's calls come from; waits as long as that request.
bool serialNumberStands(HidChannel& channel, std::span<const char16_t> serial);

// The serial number as the controller's devices read it: asked of `channel`, up to its first
// NUL, where the device answered and the answer stands; nullopt otherwise. Waits as long as
// the channel's requests do.
std::optional<std::u16string> readSerialNumber(HidChannel& channel);

}  // namespace hid
