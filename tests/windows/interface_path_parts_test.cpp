// The bus and interface that `dorlit-ctl devices` shows on Windows come from the interface path.
#include <gtest/gtest.h>

#include "platform/hid/hid_types.h"
#include "platform/hid/windows/interface_path_parts.h"

namespace {

using hid::windows::interfacePathParts;

// The rows cover paths in upper and lower case, since Windows may give either.
TEST(InterfacePathParts, BusAndInterfaceFromThePath) {
    struct Case {
        const char* path;
        std::uint16_t bus;
        // -1 means that the path names no interface. The digits after mi_ are hexadecimal, so
        // mi_1a is interface 26.
        int interfaceNumber;
        // Rows that leave the IDs out expect 0, the value for an ID that was not found. The
        // Bluetooth row with vid&0002054c is one of them: that spelling is not read as an ID.
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
    };
    // Parts are judged one by one: vid_12 is too short and gives 0, yet the product ID after it is
    // still read, and a broken mi_ loses the interface number but neither ID.
    const Case cases[] = {
        {R"(\\?\hid#vid_04cc&pid_1235#7&2a1b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})",
         hid::kBusUsb, -1, 0x04cc, 0x1235},
        {R"(\\?\HID#VID_046D&PID_C52B&MI_02&Col01#8&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})",
         hid::kBusUsb, 2, 0x046d, 0xc52b},
        {R"(\\?\hid#vid_1234&pid_5678&mi_1a#x#{guid})", hid::kBusUsb, 0x1a, 0x1234, 0x5678},
        {R"(\\?\hid#{00001124-0000-1000-8000-00805f9b34fb}_vid&0002054c_pid&05c4#9&1#{guid})",
         hid::kBusBluetooth, -1},
        {R"(\\?\hid#{00001812-0000-1000-8000-00805f9b34fb}&col01#a&1#{guid})", hid::kBusBluetooth,
         -1},
        {R"(\\?\hid#acpi0c50&col01#5&1#{guid})", hid::kBusI2c, -1},
        {R"(\\?\hid#vhf&col01#1&2#{guid})", 0, -1},
        // Cut or odd paths tell nothing rather than something wrong.
        {R"(\\?\hid#vid_1234&pid_5678&mi_)", hid::kBusUsb, -1, 0x1234, 0x5678},
        {R"(\\?\hid#vid_1234&pid_5678&mi_zz#x)", hid::kBusUsb, -1, 0x1234, 0x5678},
        {R"(\\?\hid#vid_12&pid_5678#x)", hid::kBusUsb, -1, 0, 0x5678},
        {"", 0, -1},
        {"not a path", 0, -1},
    };
    for (const Case& c : cases) {
        // Names the path in a failure message, as the rows share the same checks.
        SCOPED_TRACE(c.path);
        const auto parts = interfacePathParts(c.path);
        EXPECT_EQ(parts.bus, c.bus);
        EXPECT_EQ(parts.interfaceNumber, c.interfaceNumber);
        EXPECT_EQ(parts.attributes.VendorID, c.vendorId);
        EXPECT_EQ(parts.attributes.ProductID, c.productId);
    }
}

}  // namespace
