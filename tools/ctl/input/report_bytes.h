#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ctl {

// The longest report `send` takes: the kernel's and Windows' HID buffers hold no longer one.
inline constexpr std::size_t kMaxReportBytes = 4096;

// The bytes of a report as `send` takes them, report ID first: hex, either as words of two
// digits ("02 11 22"), with "0x" ("0x02 0x2"), or run together ("021122"), in any mix.
// nullopt with a one-line `error` for anything else (the error quotes at most 80 characters
// of the word), for no bytes, or for more than kMaxReportBytes.
std::optional<std::vector<std::uint8_t>> parseReportBytes(std::span<const std::string> words,
                                                          std::string& error);

// A report ID as `get` takes it: 0 to 255, in decimal or hex with "0x". nullopt for anything
// else.
std::optional<std::uint8_t> parseReportId(const std::string& text);

}  // namespace ctl
