#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vmtest {

// A hidraw node of the running kernel and what sysfs says about its device.
struct HidrawNode {
    std::string devicePath;  // /dev/hidrawN
    std::string sysfsPath;   // the resolved /sys/devices/... path of the hidraw device
    bool onUsb = false;      // a usb_device lies above it
};

// The hidraw nodes whose HID device has these IDs, on any bus.
std::vector<HidrawNode> findHidraw(std::uint16_t vendorId, std::uint16_t productId);

// Waits until exactly one such node exists (and its device node is there); nullopt on time-out.
std::optional<HidrawNode> waitForHidraw(std::uint16_t vendorId, std::uint16_t productId,
                                        std::chrono::milliseconds timeout);

// Waits until no such node is left; false on time-out.
bool waitForNoHidraw(std::uint16_t vendorId, std::uint16_t productId,
                     std::chrono::milliseconds timeout);

// The folder names in `path` (empty when it does not exist).
std::vector<std::string> folderEntries(const std::string& path);

}  // namespace vmtest
