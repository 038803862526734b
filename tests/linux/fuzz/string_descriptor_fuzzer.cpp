// libFuzzer target: any bytes as a device's answer to a USB string request, decoded into a
// buffer of any capacity (the first input byte), then turned into narrow text as labels show
// it. Besides the sanitizers' checks, the decoding must keep the device's code units exactly,
// stay inside its buffer and bLength, and the narrow-text rule must be one character per
// character.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/linux/string_descriptor.h"
#include "platform/hid/text/ansi_text.h"

namespace {

constexpr char16_t kUntouched = 0xFFFF;

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void checkDecoding(std::span<const std::uint8_t> raw, std::size_t capacity) {
    // Exactly `capacity` units, so that AddressSanitizer sees a write past the end.
    std::vector<char16_t> out(capacity, kUntouched);
    const auto count = hid::hidraw::decodeStringDescriptor(raw, out);

    const bool isStringDescriptor = raw.size() >= 2 && raw[0] >= 2 && raw[1] == 0x03;
    require(count.has_value() == isStringDescriptor);
    if (!count) {
        require(std::all_of(out.begin(), out.end(), [](char16_t u) { return u == kUntouched; }));
        return;
    }
    const std::size_t sent = (std::min<std::size_t>(raw[0], raw.size()) - 2) / 2;
    const auto sentUnit = [&](std::size_t i) {
        return static_cast<char16_t>(raw[2 + 2 * i] | (raw[3 + 2 * i] << 8));
    };
    const std::size_t n = *count;
    require(n <= capacity && n <= sent);
    for (std::size_t i = 0; i < n; ++i) {
        require(out[i] == sentUnit(i));
    }
    if (n < sent) {
        // Cut for room only, by at most one high surrogate, and never between the halves of a pair.
        require(n == capacity || (n + 1 == capacity && isHighSurrogate(sentUnit(n))));
        require(n == 0 || !isHighSurrogate(sentUnit(n - 1)) || !isLowSurrogate(sentUnit(n)));
    }
    if (n < capacity) {
        require(out[n] == u'\0');
        require(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(n) + 1, out.end(),
                            [](char16_t u) { return u == kUntouched; }));
    }

    // The narrow-text rule: one byte per character (a whole pair is one character), and every
    // byte other than '?' stands for the unit it came from.
    const std::u16string_view text(out.data(), n);
    const std::string narrow = hid::WideToAnsi(text);
    std::size_t unit = 0;
    for (const char byte : narrow) {
        require(unit < n);
        const bool pair =
            isHighSurrogate(text[unit]) && unit + 1 < n && isLowSurrogate(text[unit + 1]);
        if (byte != '?') {
            require(!pair && hid::AnsiToWide(std::string_view(&byte, 1))[0] == text[unit]);
        }
        unit += pair ? 2 : 1;
    }
    require(unit == n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> raw(data + 1, size - 1);
    checkDecoding(raw, data[0]);

    // Narrow text back to UTF-16 and forth again gives the same bytes, for any bytes.
    const std::string_view bytes(reinterpret_cast<const char*>(raw.data()), raw.size());
    const std::u16string wide = hid::AnsiToWide(bytes);
    require(wide.size() == bytes.size() && hid::WideToAnsi(wide) == bytes);
    return 0;
}
