// What grants access to the board on Windows: any user may open a HID device, so a refusal
// means that another program holds the board open for itself.
#include <utility>

#include "board/dorlit_board.h"

namespace board {

hid::AccessHint accessHint(std::string program) {
    return {std::move(program), "the Dorlit board",
            "close the other programs that use the board and plug it in again",
            [](const hid::DeviceAttributes& device) {
                return isBoard(device.VendorID, device.ProductID);
            }};
}

std::string accessDeniedText(std::string_view node) {
    return "Windows refused to open the Dorlit board at " + std::string(node) +
           " for reading and writing: another program holds it open for itself. Close the other "
           "programs that use the board, then plug the board in again.";
}

}  // namespace board
