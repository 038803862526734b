#pragma once

#include <cstdio>
#include <set>
#include <string>

#include "platform/hid/hid_types.h"

namespace hid::hidraw {

// The file that grants the logged-in user access to the board.
inline constexpr const char* kBoardRuleFile = "70-dorlit-board.rules";

// Tells the user, once per device instance, that the board is there but its node may not be
// opened, and which udev rule grants access. Devices other than the board are left alone:
// most HID devices are root-only on purpose.
class PermissionHint {
public:
    explicit PermissionHint(std::FILE* out) : out_(out) {}

    // Prints the hint for a board at `node` unless it was printed for `instanceId` already.
    void boardRefused(const DeviceAttributes& attributes, const std::string& instanceId,
                      const std::string& node);

private:
    std::FILE* out_;
    std::set<std::string> told_;
};

}  // namespace hid::hidraw
