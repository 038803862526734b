#pragma once

#include <string>
#include <string_view>

#include "platform/hid/hid_backend.h"

namespace ctl {

// Device strings as the window shows them: wide text goes through the one narrow-text rule
// (Windows-1252, '?' for what it lacks), and the narrow text is written out as UTF-8.
std::string wideToOutput(std::u16string_view wide);
std::string narrowToOutput(std::string_view narrow);

// One string request on `channel`, as the device answers it (no check of the serial number
// against the language list), shown by the rule above; empty text where the request fails.
std::string channelString(hid::HidChannel& channel, hid::StringRequest request);

// The same request's answer whole, as UTF-8: for files, which keep a string as the device gave
// it whatever its script.
std::string channelStringUtf8(hid::HidChannel& channel, hid::StringRequest request);

}  // namespace ctl
