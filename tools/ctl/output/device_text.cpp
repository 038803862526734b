/*
 * Converts device strings from UTF-16 to UTF-8 for the output, and reads them from a channel on
 * request.
 */
#include "tools/ctl/output/device_text.h"

#include <algorithm>
#include <array>

#include "platform/hid/text/unicode_text.h"

namespace ctl {

std::string wideToOutput(std::u16string_view wide) {
    return hid::utf8FromUtf16(wide);
}

std::string channelString(hid::HidChannel& channel, hid::StringRequest request) {
    // The search below stops at the first NUL or at the buffer's end, so an answer that fills the
    // buffer is kept whole.
    std::array<char16_t, hid::kStringBufferChars> buffer{};
    if (channel.readString(request, buffer) != hid::StringStatus::Answered) {
        return {};
    }
    // The device's answer up to its end.
    return wideToOutput(
        std::u16string_view(buffer.data(), std::find(buffer.begin(), buffer.end(), u'\0')));
}

}  // namespace ctl
