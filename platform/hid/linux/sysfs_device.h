#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hid::hidraw {

// One device's folder in sysfs, read directly: its uevent properties, its attributes, its
// subsystem and the devices above it. libudev reads the same files, but resolves each path
// one component at a time, for every device object and every parent: a description then
// costs hundreds of system calls, which a one-shot command pays at each start.
class SysfsDevice {
public:
    // The device at `syspath`; nullopt where there is none (no uevent file: gone, or a folder
    // that is not a device).
    static std::optional<SysfsDevice> at(std::string syspath);

    // The syspaths of the devices of class `className` (as /sys/class/hidraw lists them), in
    // the order of their syspaths, as udev lists them.
    static std::vector<std::string> classMembers(const std::string& className);

    // The subsystem's name (the last part of the `subsystem` link); empty where there is none.
    std::string subsystem() const;

    // A property of its uevent file; nullopt where the file does not have it.
    std::optional<std::string> property(std::string_view name) const;

    // An attribute's text without its closing newline, as udev gives it; nullopt where the
    // device has no such attribute or it cannot be read.
    std::optional<std::string> attribute(const std::string& name) const;

    // An attribute's bytes, at most `limit` of them; empty where it cannot be read.
    std::vector<std::uint8_t> binaryAttribute(const std::string& name, std::size_t limit) const;

    // The device node, "/dev/" and DEVNAME; empty where the device has none.
    std::string devnode() const;

    // The nearest device above this one whose subsystem is `subsystem` (and whose DEVTYPE is
    // `devtype`, unless that is empty); nullopt where there is none.
    std::optional<SysfsDevice> parentIn(std::string_view subsystem,
                                        std::string_view devtype = {}) const;

private:
    SysfsDevice(std::string syspath, std::vector<std::pair<std::string, std::string>> properties)
        : syspath_(std::move(syspath)), properties_(std::move(properties)) {}

    std::string syspath_;
    std::vector<std::pair<std::string, std::string>> properties_;
};

}  // namespace hid::hidraw
