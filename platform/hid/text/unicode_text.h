#pragma once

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

// UTF-16 as UTF-8: a surrogate pair becomes one four-byte character, a lone surrogate U+FFFD.
std::string utf8FromUtf16(std::u16string_view utf16);

// UTF-8 as UTF-16: characters beyond the Basic Multilingual Plane become surrogate pairs;
// each byte that starts no valid sequence (overlong, surrogate, cut off) becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view utf8);

}  // namespace hid
