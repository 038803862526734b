#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ctl {

// The LED byte of `leds`: one number (0..255 in decimal, or 0x00..0xFF), or pin settings such
// as "P1.18=on P1.16=off" starting from all LEDs off (bit k is pin P1.(16+k)). nullopt with a
// one-line `error` for anything else.
std::optional<std::uint8_t> parseLedValue(std::span<const std::string> words, std::string& error);

// The pins that are on, such as "P1.16 P1.18", or "none".
std::string pinsOn(std::uint8_t leds);

}  // namespace ctl
