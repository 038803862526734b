#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hid {

// Device strings and paths are untrusted: a line break would end a line of a file, and on a
// terminal a control character could move the cursor or retitle the window. Each control
// character (C0, DEL, and C1 as UTF-8 writes it) becomes '?'; everything else, invalid UTF-8
// included, stays as it is. Any thread.
std::string printableText(std::string_view utf8);

// A device's string whole on a terminal: what a terminal would act on is written out as an
// escape instead, each C0 control and DEL as \xHH and each C1 control as \u00HH, and a
// backslash as \\, so that text which looks like an escape cannot pass for one. Everything
// else, invalid UTF-8 included, stays as it is. Any thread.
std::string escapedText(std::string_view utf8);

// How much of what a user gave an error line quotes: enough to recognise it, never a whole
// file's worth.
inline constexpr std::size_t kQuotedCharacters = 80;

// The first `characters` characters of `utf8` (UTF-8 sequences counted as one), made printable,
// with "..." after them where the text goes on. Any thread.
std::string printableExcerpt(std::string_view utf8, std::size_t characters = kQuotedCharacters);

}  // namespace hid
