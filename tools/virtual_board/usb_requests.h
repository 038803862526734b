#pragma once

#include <cstdint>

// The control requests a host makes of a USB HID device, as the setup packet codes them.
namespace vboard::usb {

// bmRequestType: the direction, the type (standard or class) and the recipient.
namespace request_type {
inline constexpr std::uint8_t kDeviceToHost = 0x80;  // the direction bit: an IN request
inline constexpr std::uint8_t kStandardDeviceIn = 0x80;
inline constexpr std::uint8_t kStandardInterfaceIn = 0x81;
inline constexpr std::uint8_t kClassInterfaceOut = 0x21;
inline constexpr std::uint8_t kClassInterfaceIn = 0xA1;
}  // namespace request_type

// bRequest of the standard requests, which every device answers.
namespace standard_request {
inline constexpr std::uint8_t kGetStatus = 0x00;
inline constexpr std::uint8_t kClearFeature = 0x01;
inline constexpr std::uint8_t kGetDescriptor = 0x06;
inline constexpr std::uint8_t kGetConfiguration = 0x08;
inline constexpr std::uint8_t kSetConfiguration = 0x09;
inline constexpr std::uint8_t kSetInterface = 0x0B;
}  // namespace standard_request

// bRequest of the HID class's requests, made to the interface.
namespace hid_request {
inline constexpr std::uint8_t kGetReport = 0x01;
inline constexpr std::uint8_t kSetReport = 0x09;
inline constexpr std::uint8_t kSetIdle = 0x0A;
}  // namespace hid_request

}  // namespace vboard::usb
