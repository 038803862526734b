#pragma once

#include <string>
#include <string_view>

#include "platform/hid/hid_backend.h"

namespace ctl {

// A device's string as dorlit-ctl writes it out, for scripts and files: whole, as UTF-8,
// whatever its script (a lone surrogate becomes U+FFFD). Plain text and JSON escape what a
// terminal would act on when they write it. The window keeps its own label rule (Windows-1252,
// hid::WideToAnsi).
std::string wideToOutput(std::u16string_view wide);

// One string request on `channel`, as the device answers it (no check of the serial number
// against the language list), by the rule above; empty text where the request fails.
std::string channelString(hid::HidChannel& channel, hid::StringRequest request);

}  // namespace ctl
