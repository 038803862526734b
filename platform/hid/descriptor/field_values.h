#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/hid/descriptor/report_layout.h"

namespace hid::descriptor {

// Value `index` (0 to field.count - 1) of `field` in `data`, a report's data after any report-ID
// byte, sign-extended where the field is signed (its Logical Minimum below 0). nullopt where
// `data` is too short for it or the field's values are empty or wider than 32 bits. Any thread.
std::optional<std::int64_t> fieldValue(std::span<const std::uint8_t> data, const Field& field,
                                       std::uint32_t index);

}  // namespace hid::descriptor
