#pragma once

#include <cstdint>
#include <string>

namespace vboard {

// One line for an LED byte: the byte, then the state of each LED, P1.16 (bit 0) to P1.23.
// Example: "LEDs 0x05: P1.16 on, P1.17 off, P1.18 on, P1.19 off, ..., P1.23 off".
std::string describeLedByte(std::uint8_t ledByte);

}  // namespace vboard
