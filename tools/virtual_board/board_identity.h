#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vboard {

// Who the virtual device says it is and how its reports look.
struct BoardIdentity {
    std::uint16_t vendorId = 0x04CC;
    std::uint16_t productId = 0x1235;
    std::uint16_t version = 0x0100;
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    std::vector<std::uint8_t> reportDescriptor;
    // True when the descriptor declares report IDs, so every report starts with its ID.
    bool numberedReports = false;
    // Longest report in bytes, report ID included where there is one.
    std::uint16_t reportLength = 1;
};

// The Dorlit board: one vendor-defined input byte (INT1) and one output byte (the eight LEDs),
// no report IDs.
BoardIdentity dorlitBoard();

// The descriptor of the Dorlit board, byte for byte.
const std::vector<std::uint8_t>& dorlitReportDescriptor();

}  // namespace vboard
