#include "tools/ctl/output/device_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/hid/text/ansi_text.h"
#include "platform/hid/text/unicode_text.h"

namespace ctl {
namespace {

// Windows-1252 maps every byte to a character of the Basic Multilingual Plane.
std::string utf8Of(std::u16string_view bmpText) {
    std::string out;
    for (const char16_t unit : bmpText) {
        const auto code = static_cast<std::uint32_t>(unit);
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// The device's answer up to its end; empty text where the request fails.
std::u16string answeredString(hid::HidChannel& channel, hid::StringRequest request) {
    std::array<char16_t, hid::kStringBufferChars> buffer{};
    if (channel.readString(request, buffer) != hid::StringStatus::Answered) {
        return {};
    }
    return std::u16string(buffer.data(), std::find(buffer.begin(), buffer.end(), u'\0'));
}

}  // namespace

std::string narrowToOutput(std::string_view narrow) {
    return utf8Of(hid::AnsiToWide(narrow));
}

std::string channelString(hid::HidChannel& channel, hid::StringRequest request) {
    return wideToOutput(answeredString(channel, request));
}

std::string channelStringUtf8(hid::HidChannel& channel, hid::StringRequest request) {
    return hid::utf8FromUtf16(answeredString(channel, request));
}

std::string wideToOutput(std::u16string_view wide) {
    return narrowToOutput(hid::WideToAnsi(wide));
}

}  // namespace ctl
