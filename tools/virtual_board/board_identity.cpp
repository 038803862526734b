#include "tools/virtual_board/board_identity.h"

namespace vboard {

BoardIdentity dorlitBoard() {
    BoardIdentity identity;
    identity.manufacturer = board::kManufacturer;
    identity.product = board::kProduct;
    identity.serialNumber = board::kSerialNumber;
    identity.interfaceName = board::kInterfaceName;
    identity.reportDescriptor = board::reportDescriptor();
    identity.numberedReports = false;
    // The data byte alone: without report IDs the reports carry no ID byte on the wire.
    identity.reportLength = static_cast<std::uint16_t>(board::kOutputReportLength - 1);
    return identity;
}

}  // namespace vboard
