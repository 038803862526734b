#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ctl {

// A descriptor file larger than this is no firmware source or recording we read.
inline constexpr std::size_t kMaxDescriptorFileBytes = 4 * 1024 * 1024;

struct DescriptorInputError {
    std::string message;  // one line, without the program name
};

// Descriptor bytes as firmware sources and recordings write them: the first "R:" line of a
// recording ("R: 25 06 00 ff ..."), or hex bytes ("0x05, 0x01," or "05 01") separated by
// blanks, commas, braces or semicolons, with C, C++ and '#' comments, after a UTF-8 byte-order
// mark where the file starts with one. Anything else is an
// error naming its line; so is an empty descriptor or one above
// hid::descriptor::kMaxUsbDescriptorBytes. The R: line is read as recordings are.
std::variant<std::vector<std::uint8_t>, DescriptorInputError> parseDescriptorText(
    std::string_view text);

}  // namespace ctl
