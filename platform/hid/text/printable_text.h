#pragma once

#include <string>
#include <string_view>

namespace hid {

// Device strings and paths are untrusted: a line break would end a line of a file, and on a
// terminal a control character could move the cursor or retitle the window. Each control
// character (C0, DEL, and C1 as UTF-8 writes it) becomes '?'; everything else, invalid UTF-8
// included, stays as it is. Any thread.
std::string printableText(std::string_view utf8);

}  // namespace hid
