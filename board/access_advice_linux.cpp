// What grants access to the board on Linux: the udev rule for its hidraw node.
#include <utility>

#include "board/dorlit_board.h"

namespace board {

hid::AccessHint accessHint(std::string program) {
    return {std::move(program), "the Dorlit board",
            "install the udev rule " + std::string(kUdevRuleFile) +
                " (see README) and plug the board in again",
            [](const hid::DeviceAttributes& device) {
                return isBoard(device.VendorID, device.ProductID);
            }};
}

std::string accessDeniedText(std::string_view node) {
    return "No permission to open the Dorlit board at " + std::string(node) + ". The udev rule " +
           std::string(kUdevRuleFile) +
           " grants access to the logged-in user: install it, or the Debian package that "
           "brings it, then plug the board in again.";
}

}  // namespace board
