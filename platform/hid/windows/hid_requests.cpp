/*
 * Works out which string function to call and how many bytes to ask for, without calling the
 * system itself.
 */
#include "platform/hid/windows/hid_requests.h"

#include <algorithm>

namespace hid::windows {

StringCall stringCallFor(StringRequest request, std::size_t bufferChars) {
    StringCall call;
    switch (request.kind) {
        case StringKind::Manufacturer:
            call.function = StringFunction::Manufacturer;
            break;
        case StringKind::Product:
            call.function = StringFunction::Product;
            break;
        case StringKind::SerialNumber:
            call.function = StringFunction::SerialNumber;
            break;
        case StringKind::Indexed:
            call.function = StringFunction::Indexed;
            call.index = request.index;
            break;
    }
    // Capped in code units before doubling to bytes: room for 100 units gives 200 bytes.
    call.bytes = static_cast<std::uint32_t>(std::min(bufferChars, kStringBufferChars) * 2);
    return call;
}

DeviceCaps capsFromLengths(std::uint16_t input, std::uint16_t output, std::uint16_t feature) {
    return DeviceCaps{input, output, feature};
}

std::size_t readRequestLength(const DeviceCaps& caps, std::size_t callerBuffer) {
    // With 65-byte input reports, a caller's 20 bytes become a request for 65, while 100 stay 100.
    return std::max<std::size_t>(caps.InputReportByteLength, callerBuffer);
}

}  // namespace hid::windows
