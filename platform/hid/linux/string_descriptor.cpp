/*
 * Decodes a USB string descriptor from raw bytes into UTF-16 code units, bounded by the stated
 * length, the bytes received and the room in the output.
 */
#include "platform/hid/linux/string_descriptor.h"

#include <algorithm>

#include "platform/hid/text/unicode_text.h"

namespace hid::hidraw {
namespace {

constexpr std::uint8_t kStringDescriptorType = 0x03;

}  // namespace

std::optional<std::size_t> decodeStringDescriptor(std::span<const std::uint8_t> raw,
                                                  std::span<char16_t> out) {
    if (raw.size() < 2 || raw[0] < 2 || raw[1] != kStringDescriptorType) {
        return std::nullopt;
    }
    const std::size_t byteLength = std::min<std::size_t>(raw[0], raw.size());
    // Two header bytes come off, then whole units are counted: a length of 7 gives (7 - 2) / 2 = 2
    // units and leaves the last byte out.
    const std::size_t available = (byteLength - 2) / 2;
    std::size_t count = std::min(available, out.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Low byte first: 0x41 0x00 becomes u'A' whatever the host's byte order.
        out[i] = static_cast<char16_t>(raw[2 + 2 * i] | (raw[3 + 2 * i] << 8));
    }
    // A pair cut in half would leave a lone high surrogate that the device never sent.
    if (count < available && count > 0 && isHighSurrogate(out[count - 1])) {
        --count;
    }
    if (count < out.size()) {
        out[count] = u'\0';
    }
    return count;
}

}  // namespace hid::hidraw
