#include "platform/hid/devices/serial_number_rule.h"

#include <algorithm>
#include <array>

#include "platform/hid/hid_types.h"

namespace hid {
namespace {

using StringBuffer = std::array<char16_t, kStringBufferChars>;

// Length of the language-ID list in a buffer that was filled with 0xFFFF before the request:
// the last position the request wrote, not counting a terminating NUL.
std::size_t languageListLength(const StringBuffer& languages) {
    for (std::size_t p = languages.size(); p-- > 0;) {
        if (languages[p] != 0xFFFF) {
            return languages[p] == 0 ? p : p + 1;
        }
    }
    return 0;
}

}  // namespace

bool serialNumberStands(HidChannel& channel, std::span<const char16_t> serial) {
    StringBuffer languages;
    languages.fill(0xFFFF);
    static_cast<void>(channel.readString({StringKind::Indexed, 0}, languages));
    const std::size_t n = std::min(languageListLength(languages), serial.size());
    return n > 0 && !std::equal(serial.begin(), serial.begin() + static_cast<std::ptrdiff_t>(n),
                                languages.begin());
}

std::optional<std::u16string> readSerialNumber(HidChannel& channel) {
    StringBuffer serial{};
    if (channel.readString({StringKind::SerialNumber, 0}, serial) != StringStatus::Answered ||
        !serialNumberStands(channel, serial)) {
        return std::nullopt;
    }
    return std::u16string(serial.begin(), std::find(serial.begin(), serial.end(), u'\0'));
}

}  // namespace hid
