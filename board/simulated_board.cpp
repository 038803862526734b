/*
 * Builds the device profile that stands for the board on the simulated HID system. The form
 * without an argument widens the board's own serial number and passes it to the other, so the
 * profile is filled in one place.
 */
#include "board/simulated_board.h"

#include <string_view>

#include "board/dorlit_board.h"

namespace board {
namespace {

// The board's strings are ASCII, so each character is one UTF-16 code unit.
std::u16string wide(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

}  // namespace

hid::sim::DeviceProfile simulatedBoard() {
    return simulatedBoard(wide(kSerialNumber));
}

hid::sim::DeviceProfile simulatedBoard(std::u16string serialNumber) {
    hid::sim::DeviceProfile profile;
    profile.attributes = {kVendorId, kProductId, kReleaseNumber};
    profile.caps = {kInputReportLength, kOutputReportLength, 0};
    profile.reportDescriptor = reportDescriptor();
    profile.manufacturer = wide(kManufacturer);
    profile.product = wide(kProduct);
    // Taken by value, so it can be moved into the profile instead of copied.
    profile.serialNumber = std::move(serialNumber);
    profile.indexedStrings[kInterfaceStringIndex] = wide(kInterfaceName);
    return profile;
}

}  // namespace board
