/*
 * Takes one value out of a report by collecting its bits one at a time, so fields may start at any
 * bit and straddle bytes.
 */
#include "platform/hid/descriptor/field_values.h"

namespace hid::descriptor {

std::optional<std::int64_t> fieldValue(std::span<const std::uint8_t> data, const Field& field,
                                       std::uint32_t index) {
    if (field.size == 0 || field.size > 32 || index >= field.count) {
        return std::nullopt;
    }
    // Computed in 64 bits so that a large index times size cannot wrap and slip past the length
    // check.
    const std::uint64_t first = field.bitOffset + std::uint64_t{index} * field.size;
    if (first + field.size > std::uint64_t{data.size()} * 8) {
        return std::nullopt;
    }
    // Reports are little-endian bit streams: bit 0 is the lowest bit of the first byte.
    std::uint64_t value = 0;
    for (std::uint32_t bit = 0; bit < field.size; ++bit) {
        const std::uint64_t at = first + bit;
        if ((data[at / 8] >> (at % 8)) & 1u) {
            value |= std::uint64_t{1} << bit;
        }
    }
    if (field.isSigned() && (value >> (field.size - 1)) & 1u) {
        // Example: an 8-bit 0xFF is 255 - 256 = -1.
        return static_cast<std::int64_t>(value) - (std::int64_t{1} << field.size);
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace hid::descriptor
