#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/usbip_message.h"

// The USB descriptors of a board played over USB/IP: one configuration with one HID interface,
// an interrupt IN endpoint for input reports and an interrupt OUT endpoint for output reports.
namespace vboard::usb {

inline constexpr std::uint8_t kInputEndpoint = 0x81;
inline constexpr std::uint8_t kOutputEndpoint = 0x01;

// The descriptor that a GET_DESCRIPTOR request (standard, or the HID class's on the
// interface) asks for, whole; the host's wLength cuts it. nullopt for one the board does not
// have, which the board answers with a stall.
std::optional<std::vector<std::uint8_t>> descriptorFor(const BoardIdentity& identity,
                                                       const usbip::SetupPacket& setup);

// Whether `setup` asks for a string descriptor.
bool isStringRequest(const usbip::SetupPacket& setup);

}  // namespace vboard::usb
