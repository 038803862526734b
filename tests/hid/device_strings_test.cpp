/*
 * Checks what the string reads of a HID device return and how many requests they cost the device.
 * A table of cases drives one parameterised test that changes a board profile, plugs it, claims
 * the device and reads twice, comparing text and request count after each read; a text kept by the
 * device object shows as a second read without requests. The other tests cover reads outside a
 * claim, during enumeration, after a release or an unplug and from a board that doesn't answer,
 * and end with the report descriptor.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "board/simulated_board.h"
#include "platform/hid/text/ansi_text.h"
#include "tests/hid/controller_fixture.h"

namespace {

using hid::TJvHidDevice;

std::u16string repeat(char16_t c, std::size_t n) {
    return std::u16string(n, c);
}

// Each case: a board as plugged, the read made on the claimed device, and what it gives on two
// clicks in a row with the requests each click costs.
struct StringCase {
    const char* name;
    // Changes the profile before the board is plugged; an empty body leaves the standard simulated
    // board.
    std::function<void(hid::sim::DeviceProfile&)> setUp;
    std::function<std::string(TJvHidDevice&)> read;
    std::string first;
    int firstRequests;
    std::string second;
    // Counts the second read alone; the test adds it to `firstRequests`, as the simulation keeps a
    // running total.
    int secondRequests;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const StringCase& c, std::ostream* os) {
    *os << c.name;
}

// Brings the wide texts to the narrow type of ReadIndexedString, so that one `read` signature
// serves all the cases.
std::string narrow(const std::u16string& wide) {
    return hid::WideToAnsi(wide);
}

const auto vendor = [](TJvHidDevice& d) { return narrow(d.ReadVendorString()); };
const auto product = [](TJvHidDevice& d) { return narrow(d.ReadProductString()); };
const auto serial = [](TJvHidDevice& d) { return narrow(d.ReadSerialString()); };
// Already narrow. A character the code page lacks becomes a single '?', even one that takes two
// UTF-16 units, so the last case of the table ends in three of them for its last three characters.
const auto interfaceName = [](TJvHidDevice& d) {
    return d.ReadIndexedString(board::kInterfaceStringIndex);
};

// The cases share a few rules. Vendor, product and serial texts are stored once they are
// non-empty, while an empty result is asked for again. A serial read that succeeds costs a second
// request, for the language list, and the serial is rejected if it starts with that list or the
// list can't be read. Indexed strings are requested on each read.
const StringCase kStringCases[] = {
    {"vendor stored after first read", [](auto&) {}, vendor, "Tolvane", 1, "Tolvane", 0},
    {"product stored after first read", [](auto&) {}, product, "Dorlit Evaluation Board", 1,
     "Dorlit Evaluation Board", 0},
    {"missing manufacturer asked again", [](auto& s) { s.manufacturer.reset(); }, vendor, "", 1, "",
     1},
    {"empty manufacturer not stored", [](auto& s) { s.manufacturer = u""; }, vendor, "", 1, "", 1},
    {"serial costs two requests then none", [](auto&) {}, serial, "DORLIT-0001", 2, "DORLIT-0001",
     0},
    {"serial equal to the language list", [](auto& s) { s.serialNumber = u"\u0409"; }, serial, "",
     2, "", 2},
    {"serial starting with the language list",
     [](auto& s) {
         s.languageIds = u"\u0409\u0407";
         // Begins with both characters of the list, so the whole text is rejected, "ABC" included.
         s.serialNumber = u"\u0409\u0407ABC";
     },
     serial, "", 2, "", 2},
    {"serial differing after the language prefix",
     [](auto& s) {
         s.languageIds = u"\u0409\u0407";
         // Matches the first character of the list but has 'X' where the list has its second, so
         // it is kept. The first character is outside the code page, which gives "?X".
         s.serialNumber = u"\u0409X";
     },
     serial, "?X", 2, "?X", 0},
    {"unreadable language list rejects the serial", [](auto& s) { s.languageIds.reset(); }, serial,
     "", 2, "", 2},
    {"empty serial against a language list", [](auto& s) { s.serialNumber = u""; }, serial, "", 2,
     "", 2},
    {"missing serial: one request", [](auto& s) { s.serialNumber.reset(); }, serial, "", 1, "", 1},
    {"interface asked on every read", [](auto&) {}, interfaceName, "Dorlit HID Interface", 1,
     "Dorlit HID Interface", 1},
    {"missing interface string", [](auto& s) { s.indexedStrings.clear(); }, interfaceName, "", 1,
     "", 1},
    {"index 0 makes no request", [](auto&) {},
     [](TJvHidDevice& d) { return d.ReadIndexedString(0); }, "", 0, "", 0},
    {"254 characters whole, no NUL", [](auto& s) { s.manufacturer = repeat(u'W', 254); }, vendor,
     std::string(254, 'W'), 1, std::string(254, 'W'), 0},
    {"longer strings cut at 254",
     [](auto& s) { s.indexedStrings[board::kInterfaceStringIndex] = repeat(u'L', 300); },
     interfaceName, std::string(254, 'L'), 1, std::string(254, 'L'), 1},
    {"text ends at the first NUL", [](auto& s) { s.product = std::u16string(u"AB\0CD", 5); },
     product, "AB", 1, "AB", 0},
    {"characters outside the code page",
     [](auto& s) { s.indexedStrings[board::kInterfaceStringIndex] = u"Ä€Ω\u4E2D😀"; }, interfaceName,
     "\xC4\x80???", 1, "\xC4\x80???", 1},
};

class DeviceStrings : public ControllerFixture, public ::testing::WithParamInterface<StringCase> {};

TEST_P(DeviceStrings, ReadTwice) {
    const StringCase& c = GetParam();
    auto profile = board::simulatedBoard();
    c.setUp(profile);
    const auto board = sim.plug(profile);
    makeController();
    settle();
    TJvHidDevice* device = nullptr;
    ASSERT_TRUE(controller->ClaimDeviceAt(0, device));

    EXPECT_EQ(c.read(*device), c.first);
    // The total starts when the board is plugged, so this also shows that listing and claiming it
    // made no string requests.
    EXPECT_EQ(sim.stringRequestCount(board), c.firstRequests);
    EXPECT_EQ(c.read(*device), c.second);
    // For the plain serial case this is 2 + 0: the second read is answered from the stored text.
    EXPECT_EQ(sim.stringRequestCount(board), c.firstRequests + c.secondRequests);
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceStrings, ::testing::ValuesIn(kStringCases),
                         [](const ::testing::TestParamInfo<StringCase>& param) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so two cases that differ just in punctuation would
                             // clash. "index 0 makes no request" becomes
                             // "index_0_makes_no_request".
                             std::string name = param.param.name;
                             for (char& ch : name) {
                                 // The cast matters because isalnum is undefined for negative
                                 // values, which a plain char can have.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

class DeviceStringAccess : public ControllerFixture {};

TEST_F(DeviceStringAccess, ReadsReachTheDeviceOnlyWhenClaimedOrVisited) {
    const auto board = sim.plug(board::simulatedBoard());
    makeController();
    settle();
    TJvHidDevice* device = controller->DeviceAt(0);
    EXPECT_EQ(device->ReadVendorString(), u"") << "neither claimed nor visited";
    EXPECT_EQ(sim.stringRequestCount(board), 0);

    controller->OnEnumerate = [](TJvHidDevice* visited, int) {
        // The device isn't claimed here; being visited by the enumeration is enough for the
        // request to go out.
        EXPECT_EQ(visited->ReadProductString(), u"Dorlit Evaluation Board");
        return true;
    };
    controller->EnumerateDevices();
    EXPECT_EQ(sim.stringRequestCount(board), 1);
    // The visit is over and the device is still unclaimed, so this text can only come from what
    // the visit stored.
    EXPECT_EQ(device->ReadProductString(), u"Dorlit Evaluation Board") << "stored text, no I/O";
    EXPECT_EQ(sim.stringRequestCount(board), 1);
}

TEST_F(DeviceStringAccess, UnplugKeepsStoredTextsAndAFreshObjectAsksAgain) {
    const auto board = sim.plug(board::simulatedBoard());
    makeController();
    settle();
    TJvHidDevice* device = nullptr;
    ASSERT_TRUE(controller->ClaimDeviceAt(0, device));
    EXPECT_EQ(device->ReadVendorString(), u"Tolvane");
    controller->ReleaseDevice(device);
    // The claim sets `device` anew. The text stored under the first claim isn't carried over,
    // which makes the total 2 and not 1.
    ASSERT_TRUE(controller->ClaimDeviceAt(0, device));
    EXPECT_EQ(device->ReadVendorString(), u"Tolvane");
    EXPECT_EQ(sim.stringRequestCount(board), 2);

    sim.unplug(board);
    settle();
    // Read under the present claim, so it survives the unplug. The product text was not read
    // before, so it comes back empty, without a request.
    EXPECT_EQ(device->ReadVendorString(), u"Tolvane") << "stored text stays";
    EXPECT_EQ(device->ReadProductString(), u"") << "the device is gone";
    EXPECT_EQ(device->ReadIndexedString(board::kInterfaceStringIndex), "");
    EXPECT_EQ(sim.stringRequestCount(board), 2);
}

TEST_F(DeviceStringAccess, QueryOnlyDevicesStillAnswerStringRequests) {
    auto profile = board::simulatedBoard();
    // The claim and the string reads still work on such a device; the write at the end is what
    // fails.
    profile.opensReadWrite = false;
    sim.plug(profile);
    makeController();
    settle();
    TJvHidDevice* device = nullptr;
    ASSERT_TRUE(controller->ClaimDeviceAt(0, device));
    EXPECT_EQ(device->ReadSerialString(), u"DORLIT-0001");
    std::uint32_t written = 0;
    const std::uint8_t report[] = {0x00, 0x01};
    EXPECT_FALSE(device->WriteReport(report, 2, written));
}

TEST_F(DeviceStringAccess, UnopenableDeviceMakesNoRequest) {
    const auto board = sim.plug(board::simulatedBoard());
    makeController();
    settle();
    TJvHidDevice* device = nullptr;
    ASSERT_TRUE(controller->ClaimDeviceAt(0, device));
    // Set after the claim, so that the claim itself succeeds and only the string request meets the
    // silent board.
    sim.setUnresponsive(board, true);  // requests made now fail
    EXPECT_EQ(device->ReadSerialString(), u"");
    EXPECT_EQ(sim.stringRequestCount(board), 1) << "a failed serial request skips the list";
}

TEST_F(DeviceStringAccess, ReportDescriptorComesFromTheSystemWhileClaimed) {
    auto profile = board::simulatedBoard();
    sim.plug(profile);
    // Plugged second and therefore claimed at index 1. Its empty descriptor stands for a system
    // that supplies none, and the read must then give an empty result.
    auto bare = deviceAt("/dev/hidraw9", 0x1209, 0x0001);
    bare.reportDescriptor.clear();
    sim.plug(bare);
    makeController();
    settle();
    TJvHidDevice* device = controller->DeviceAt(0);
    EXPECT_TRUE(device->ReadReportDescriptor().empty()) << "neither claimed nor visited";
    ASSERT_TRUE(controller->ClaimDeviceAt(0, device));
    EXPECT_EQ(device->ReadReportDescriptor(), board::reportDescriptor());
    TJvHidDevice* other = nullptr;
    ASSERT_TRUE(controller->ClaimDeviceAt(1, other));
    EXPECT_TRUE(other->ReadReportDescriptor().empty()) << "a system that gives none";
}

}  // namespace
