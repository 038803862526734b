#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace recording {

// A descriptor file larger than this is no firmware source or recording we read.
inline constexpr std::size_t kMaxDescriptorFileBytes = 4 * 1024 * 1024;

struct DescriptorTextError {
    std::string message;  // one line, without the program name
};

// Descriptor bytes as firmware sources and recordings write them: the first "R:" line of a
// recording ("R: 25 06 00 ff ..."), or hex bytes ("0x05, 0x01," or "05 01") separated by
// blanks, commas, braces or semicolons, with C, C++ and '#' comments, after a UTF-8 byte-order
// mark where the file starts with one. Anything else is an
// error naming its line; so is an empty descriptor or one above
// hid::descriptor::kMaxUsbDescriptorBytes. The R: line is read as recordings are.
std::variant<std::vector<std::uint8_t>, DescriptorTextError> parseDescriptorText(
    std::string_view text);

// The whole text of the file at `path`, read at once; an error ("cannot open", "cannot read",
// "is larger than 4 MiB, ...") where it cannot be read or is larger than kMaxDescriptorFileBytes.
// The message does not name the file: the caller says where it came from.
std::variant<std::string, DescriptorTextError> readDescriptorFile(const std::string& path);

}  // namespace recording
