#pragma once

#include <memory>

#include "platform/hid/hid_backend.h"

namespace hid {

// The HID services of the system the program runs on (hidraw on Linux); a backend without
// services where the system has none that this build supports.
std::unique_ptr<HidBackend> makeSystemBackend();

}  // namespace hid
