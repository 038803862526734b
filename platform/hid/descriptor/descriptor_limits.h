#pragma once

#include <cstddef>

// How long a report descriptor may be. Two rules, for two purposes.
namespace hid::descriptor {

// The longest descriptor a USB device can declare: the HID descriptor gives its length in a
// 16-bit field (wDescriptorLength). Any descriptor a user brings to be read may be this long.
inline constexpr std::size_t kMaxUsbDescriptorBytes = 65535;

// The longest descriptor the Linux kernel takes (HID_MAX_DESCRIPTOR_SIZE): hidraw reads no
// more of a device's, and uhid refuses a longer one. A recording, made to be replayed on the
// kernel, keeps to it.
inline constexpr std::size_t kMaxKernelDescriptorBytes = 4096;

}  // namespace hid::descriptor
