#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace hid::hidraw {

// Copies the UTF-16LE code units of a USB string descriptor (bLength, bDescriptorType 3,
// code units), as a device returned it, into `out`, and a NUL after them where `out` has room.
// Index 0's language-ID list decodes the same way, one code unit per language ID.
//
// Device data is untrusted: the text ends at bLength or at the end of the received bytes,
// whichever comes first; an odd trailing byte is dropped; text longer than `out` is cut without
// splitting a surrogate pair. Code units pass unchanged otherwise (lone surrogates included).
// Returns the count of code units written, or nullopt when `raw` is no string descriptor
// (fewer than 2 bytes, bLength below 2, or another descriptor type).
std::optional<std::size_t> decodeStringDescriptor(std::span<const std::uint8_t> raw,
                                                  std::span<char16_t> out);

}  // namespace hid::hidraw
