#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hid/hid_types.h"

namespace hid::windows {

// The HID.dll string request that serves a StringRequest.
enum class StringFunction { Manufacturer, Product, SerialNumber, Indexed };

struct StringCall {
    StringFunction function = StringFunction::Indexed;
    std::uint32_t index = 0;  // for Indexed only
    std::uint32_t bytes = 0;  // BufferLength to pass
};

// The call for `request` into a buffer of `bufferChars` UTF-16 code units. The length given
// to the system never passes the 508-byte buffer every request is made with, nor the buffer
// the caller really has, so the system cannot write past either.
StringCall stringCallFor(StringRequest request, std::size_t bufferChars);

// The report lengths of HidP_GetCaps (report-ID byte included) as the controller keeps them.
DeviceCaps capsFromLengths(std::uint16_t input, std::uint16_t output, std::uint16_t feature);

// How many bytes a ReadFile on the device must ask for: the system fails a read into a buffer
// shorter than the device's input report, so a shorter caller buffer is read in full and then
// cut, and a longer one is used as it is.
std::size_t readRequestLength(const DeviceCaps& caps, std::size_t callerBuffer);

}  // namespace hid::windows
