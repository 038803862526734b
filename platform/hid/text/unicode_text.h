#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text between the encodings that devices and files use: USB strings are UTF-16, files and
// terminals UTF-8. Neither side is trusted: what does not decode becomes U+FFFD, so the
// result is always valid in its encoding. Any thread.
namespace hid {

// The UTF-8 byte-order mark, which some editors write at the start of a file.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// `text` without a byte-order mark at its start.
std::string_view withoutByteOrderMark(std::string_view text);

// The longest start of `utf8` of at most `bytes` bytes that cuts no character in two, for a
// fixed-size field of the system's.
std::string_view utf8Prefix(std::string_view utf8, std::size_t bytes);

// UTF-16 as UTF-8: a surrogate pair becomes one four-byte character, a lone surrogate U+FFFD.
std::string utf8FromUtf16(std::u16string_view utf16);

// UTF-8 as UTF-16: characters beyond the Basic Multilingual Plane become surrogate pairs;
// each byte that starts no valid sequence (overlong, surrogate, cut off) becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view utf8);

// The pieces both conversions use, for a caller with a rule of its own for what does not
// decode (a Windows path keeps a lone surrogate, so that it names the same file again).
bool isHighSurrogate(char32_t unit);
bool isLowSurrogate(char32_t unit);
// The code point at `at` in `utf16`, a surrogate pair combined; `at` moves past it. A lone
// surrogate comes back as it is.
char32_t takeUtf16(std::u16string_view utf16, std::size_t& at);
// `code` (at most U+10FFFF; a surrogate is written as its own three bytes) at the end of `out`.
void appendUtf8(std::string& out, char32_t code);
// `code` at the end of `out`: one unit, or a surrogate pair beyond the Basic Multilingual Plane.
void appendUtf16(std::u16string& out, char32_t code);

}  // namespace hid
