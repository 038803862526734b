#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/dorlit_board.h"

namespace vboard {

// Who the virtual device says it is and how its reports look.
struct BoardIdentity {
    std::uint16_t vendorId = board::kVendorId;
    std::uint16_t productId = board::kProductId;
    std::uint16_t version = board::kReleaseNumber;
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    // The string the interface names itself by (USB/IP only, at board::kInterfaceStringIndex);
    // empty for none.
    std::string interfaceName;
    // What the kernel calls the device (uhid only; on USB it takes the strings instead); empty
    // for manufacturer and product, and for the program's name.
    std::string name;
    std::string physicalPath;
    std::vector<std::uint8_t> reportDescriptor;
    // True when the descriptor declares report IDs, so every report starts with its ID.
    bool numberedReports = false;
    // Longest report in bytes, report ID included where there is one.
    std::uint16_t reportLength = 1;
};

// The Dorlit board as board/ describes it: one vendor-defined input byte (INT1) and one output
// byte (the eight LEDs), no report IDs, the board's strings.
BoardIdentity dorlitBoard();

}  // namespace vboard
