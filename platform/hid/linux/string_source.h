#pragma once

#include <span>

#include "platform/hid/hid_backend.h"

namespace hid::hidraw {

// Where a channel's string requests go (the USB device behind a hidraw node).
class StringSource {
public:
    virtual ~StringSource() = default;

    // Same contract as HidChannel::readString.
    virtual StringStatus readString(StringRequest request, std::span<char16_t> buffer) = 0;
};

}  // namespace hid::hidraw
