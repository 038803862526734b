#pragma once

#include <string>
#include <string_view>

namespace ctl {

// `utf8` as a JSON string literal, quotes included: quote, backslash and every control
// character (C0, DEL, C1) escaped, so an untrusted device string can neither end the string
// early nor reach a terminal as a control sequence. Bytes that are not valid UTF-8 become
// U+FFFD, so the output is always valid JSON.
std::string jsonString(std::string_view utf8);

}  // namespace ctl
