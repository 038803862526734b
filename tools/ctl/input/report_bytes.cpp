/*
 * Turns command-line text into report bytes and report IDs, refusing a bad word with nothing
 * returned. parseReportBytes brings each word to an even run of digits, checks the total size,
 * then converts pair by pair through hexDigit. A refusal drops the bytes gathered from earlier
 * words. parseReportId works apart from it and leaves its digits to std::from_chars.
 */
#include "tools/ctl/input/report_bytes.h"

#include <charconv>
#include <string_view>

#include "platform/hid/text/printable_text.h"

namespace ctl {
namespace {

// Compares plain ranges, so neither the locale nor a negative char matters; -1 cannot clash with a
// digit's 0 to 15.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string quoted(std::string_view word) {
    return "'" + hid::printableExcerpt(word) + "'";
}

}  // namespace

std::optional<std::vector<std::uint8_t>> parseReportBytes(std::span<const std::string> words,
                                                          std::string& error) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& word : words) {
        std::string digits = word;
        if (digits.starts_with("0x") || digits.starts_with("0X")) {
            digits.erase(0, 2);
            if (digits.size() == 1) {
                digits.insert(0, "0");  // 0x2 is one byte, as a C source writes it
            }
        }
        // A bare "0x" is empty by now, and "123" could be split in two ways.
        if (digits.empty() || digits.size() % 2 != 0) {
            error = "not whole hex bytes: " + quoted(word) + " (write a byte as two digits)";
            return std::nullopt;
        }
        // Checked before converting, so even one huge word cannot push the vector past the limit.
        if (bytes.size() + digits.size() / 2 > kMaxReportBytes) {
            error = "more than " + std::to_string(kMaxReportBytes) +
                    " bytes, longer than any report a system takes";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            const int high = hexDigit(digits[i]);
            const int low = hexDigit(digits[i + 1]);
            // Only a leading prefix is removed: "0x020x11" becomes "020x11", and its pair "0x"
            // fails here.
            if (high < 0 || low < 0) {
                error = "not a hex byte: " + quoted(word);
                return std::nullopt;
            }
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
    }
    if (bytes.empty()) {
        error = "no report bytes given (the report ID first, 00 where the device numbers none)";
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::uint8_t> parseReportId(const std::string& text) {
    std::string_view digits = text;
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // from_chars stops at the first character that is no digit, so "12a" parses as 12 and only the
    // end check refuses it.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace ctl
