#include "tools/ctl/output/json_text.h"

#include <cstdint>

#include "platform/hid/text/hex_text.h"

// nlohmann's dump escapes C0 only and either throws on bytes that are not UTF-8 or, told to
// replace them, takes a cut sequence as one character. Device strings are untrusted, so the
// strings are mended byte by byte before the dump and DEL, C1 and U+FFFD escaped after it;
// outside strings the text is ASCII, so the second pass touches strings only.
namespace ctl {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Length of the valid UTF-8 sequence at `at`, or 0.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// `text` with each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string validUtf8(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        out.append(length == 0 ? kReplacement : text.substr(i, length));
        i += length == 0 ? 1 : length;
    }
    return out;
}

void mendStrings(Json& value) {
    if (value.is_string()) {
        value = validUtf8(value.get_ref<const std::string&>());
    } else if (value.is_structured()) {
        for (Json& member : value) {  // an object's values, an array's elements
            mendStrings(member);
        }
    }
}

// The dump with DEL, C1 and U+FFFD escaped as well.
std::string escapeRest(std::string_view dumped) {
    std::string out;
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(dumped[i]);
        const auto next = i + 1 < dumped.size() ? static_cast<std::uint8_t>(dumped[i + 1]) : 0;
        if (byte == 0x7F) {
            out += "\\u007f";
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += "\\u" + hid::hexDigits(next, 4, hid::HexCase::Lower);
            ++i;
        } else if (dumped.substr(i, kReplacement.size()) == kReplacement) {
            out += "\\ufffd";
            i += kReplacement.size() - 1;
        } else {
            out += dumped[i];
        }
    }
    return out;
}

}  // namespace

std::string jsonLine(const Json& value) {
    Json mended = value;
    mendStrings(mended);
    return escapeRest(mended.dump()) + "\n";
}

std::string jsonString(std::string_view utf8) {
    std::string line = jsonLine(std::string(utf8));
    line.pop_back();
    return line;
}

}  // namespace ctl
