#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Numbers and bytes in hex, the one way every part of the program writes them. Any thread.
namespace hid {

// Which letters stand for the digits 10 to 15. Upper for what people read; Lower where a
// format wants it (recordings, configfs, JSON escapes).
enum class HexCase { Upper, Lower };

// `value` in hex, zero-padded to at least `width` digits: hexDigits(0x4CC, 4) is "04CC".
std::string hexDigits(std::uint32_t value, int width, HexCase letters = HexCase::Upper);

// "0x" and hexDigits: hexNumber(0xFF00, 4) is "0xFF00".
std::string hexNumber(std::uint32_t value, int width, HexCase letters = HexCase::Upper);

// Each byte as two digits, `separator` between them: "06 00 FF". Empty for no bytes.
std::string hexBytes(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::Upper,
                     std::string_view separator = " ");

}  // namespace hid
