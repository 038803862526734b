#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/recording/recording.h"

// Turns a session into the lines of a recording. Every function returns whole lines, each
// ending in '\n', so a caller can write and flush one at a time and a recording cut short
// stays a valid file.
namespace recording {

// The header of one device: `notes` as comment lines first, the clock origin where given,
// then R:, N:, P:, I: and the USB strings that are not empty. Texts are made plain first.
std::string formatHeader(const DeviceHeader& header, std::optional<Microseconds> clockOrigin,
                         std::span<const std::string> notes = {});

// "D: <index>", written before a device's lines where a file holds several.
std::string formatDeviceIndex(unsigned index);

// "E: <sec>.<usec> <len> <hh> ...", one input report.
std::string formatInput(Microseconds time, std::span<const std::uint8_t> bytes);

// "# O: <sec>.<usec> <len> <hh> ...", one output report.
std::string formatOutput(Microseconds time, std::span<const std::uint8_t> bytes);

}  // namespace recording
