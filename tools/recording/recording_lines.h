#pragma once

#include <string_view>

// The line shapes that the reader and the writer share. The Linux HID recorder's own lines are
// a letter, a colon and a space; what that format lacks travels in comment lines of a fixed
// shape, which other readers skip.
namespace recording::lines {

inline constexpr char kDevice = 'D';
inline constexpr char kDescriptor = 'R';
inline constexpr char kName = 'N';
inline constexpr char kPhysicalPath = 'P';
inline constexpr char kIdentity = 'I';
inline constexpr char kInput = 'E';
inline constexpr char kFilteredBytes = 'B';  // bytes before a kernel filter changed them

// "# T: <unix seconds>.<usec>": the system time at the recording's time 0.
inline constexpr std::string_view kClockOrigin = "# T: ";
// "# S: manufacturer|product|serial <text>": a USB string of the device.
inline constexpr std::string_view kUsbString = "# S: ";
// "# O: <sec>.<usec> <len> <hh> ...": an output report, host to device.
inline constexpr std::string_view kOutput = "# O: ";

inline constexpr std::string_view kManufacturer = "manufacturer";
inline constexpr std::string_view kProduct = "product";
inline constexpr std::string_view kSerialNumber = "serial";

}  // namespace recording::lines
