#include "tools/virtual_board/board_identity.h"

namespace vboard {

const std::vector<std::uint8_t>& dorlitReportDescriptor() {
    static const std::vector<std::uint8_t> descriptor{
        0x06, 0x00, 0xFF,  // Usage Page (vendor defined 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
        0x95, 0x01,        //   Report Count (1)
        0x09, 0x02,        //   Usage (2): INT1 state
        0x81, 0x02,        //   Input (Data, Variable, Absolute)
        0x09, 0x03,        //   Usage (3): LED byte
        0x91, 0x02,        //   Output (Data, Variable, Absolute)
        0xC0,              // End Collection
    };
    return descriptor;
}

BoardIdentity dorlitBoard() {
    BoardIdentity board;
    board.manufacturer = "Tolvane";
    board.product = "Dorlit Evaluation Board";
    board.serialNumber = "DORLIT-0001";
    board.reportDescriptor = dorlitReportDescriptor();
    board.numberedReports = false;
    board.reportLength = 1;
    return board;
}

}  // namespace vboard
