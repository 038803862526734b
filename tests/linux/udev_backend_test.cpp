// The backend's listing and hot-plug through the real libudev over umockdev's fake sysfs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/devices/hid_device_controller.h"
#include "platform/hid/linux/linux_hid_backend.h"
#include "platform/hid/main_loop/plain_main_loop.h"
#include "umockdev_testbed.h"

namespace hid::hidraw {
namespace {

using namespace std::chrono_literals;
using testing::FakeHidDevice;
using testing::UmockdevTestbed;

// Only to keep a missing event from hanging the run; no timing is asserted.
constexpr auto kEventGuard = 5s;

// Input: 8 bytes; output: one byte of LEDs.
const std::vector<std::uint8_t> kKeyboardDescriptor = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x08,
    0x81, 0x02, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xC0,
};

// The arguments are what changes between two plugs of the same board: a new HID sequence and
// device number make a new sysfs device, while the hidraw name may come back. The IDs and version
// stay at the defaults of FakeHidDevice, which the tests expect to be the board's.
FakeHidDevice board(int hidSequence = 1, const char* hidraw = "hidraw0", int devnum = 4) {
    FakeHidDevice device;
    device.hidSequence = hidSequence;
    device.hidrawName = hidraw;
    device.devnum = devnum;
    device.reportDescriptor = board::reportDescriptor();
    return device;
}

// Differs from the board in IDs, version and report lengths, so that values mixed up between two
// listed devices show.
FakeHidDevice usbKeyboard() {
    FakeHidDevice device;
    device.vendor = 0x046D;
    device.product = 0xC31C;
    device.bcdDevice = 0x6400;
    device.devnum = 2;
    device.hidSequence = 2;
    device.hidrawName = "hidraw1";
    device.reportDescriptor = kKeyboardDescriptor;
    return device;
}

// A HID device off USB, as uhid or Bluetooth make them: no USB device, no version.
FakeHidDevice virtualPad() {
    FakeHidDevice device;
    device.vendor = 0x045E;
    device.product = 0x02E0;
    device.onUsb = false;
    device.hidSequence = 3;
    device.hidrawName = "hidraw2";
    device.reportDescriptor = board::reportDescriptor();
    return device;
}

class UdevBackendTest : public ::testing::Test {
protected:
    // Declared before the backend, so the fake sysfs is there when the backend is made and is
    // taken down after it. Each test gets a fresh fixture and so starts without devices.
    UmockdevTestbed testbed;
    // Shared, as a controller over it shares it with its threads.
    std::shared_ptr<LinuxHidBackend> sharedBackend =
        std::make_shared<LinuxHidBackend>(stderr, AccessHint{});
    LinuxHidBackend& backend = *sharedBackend;
};

TEST_F(UdevBackendTest, EmptySystemListsNothing) {
    EXPECT_TRUE(backend.servicesPresent());
    EXPECT_TRUE(backend.listDevices().empty());
}

struct ExpectedDevice {
    std::string node;
    DeviceAttributes attributes;
    DeviceCaps caps;
};

TEST_F(UdevBackendTest, ListsEachDeviceWithItsIdentity) {
    const auto boardPlug = testbed.plug(board());
    const auto keyboardPlug = testbed.plug(usbKeyboard());
    const auto padPlug = testbed.plug(virtualPad());
    // Keyed by sysfs path because the order of the listing is not part of the check. Lengths
    // include the ID byte: the keyboard's 8 input bytes and 1 output byte become 9 and 2. The pad
    // is off USB, so its version is 0.
    const std::vector<std::pair<std::string, ExpectedDevice>> expected = {
        {boardPlug.hidrawSyspath,
         {"/dev/hidraw0", {board::kVendorId, board::kProductId, 0x0100}, {2, 2, 0}}},
        {keyboardPlug.hidrawSyspath, {"/dev/hidraw1", {0x046D, 0xC31C, 0x6400}, {9, 2, 0}}},
        {padPlug.hidrawSyspath, {"/dev/hidraw2", {0x045E, 0x02E0, 0}, {2, 2, 0}}},
    };

    const std::vector<ListedDevice> listed = backend.listDevices();
    // Together with finding each of the three distinct paths below, the equal count rules out
    // extra and repeated entries.
    ASSERT_EQ(listed.size(), expected.size());
    for (const auto& [instanceId, want] : expected) {
        SCOPED_TRACE(want.node);
        const auto found = std::find_if(listed.begin(), listed.end(), [&](const ListedDevice& d) {
            return d.instanceId == instanceId;
        });
        ASSERT_NE(found, listed.end());
        EXPECT_EQ(found->path, want.node);

        // Opening for queries is enough here: attributes and caps are read, but no report is
        // moved.
        auto channel = backend.open(*found, OpenMode::QueryOnly);
        ASSERT_NE(channel, nullptr);
        DeviceAttributes attributes;
        ASSERT_TRUE(channel->readAttributes(attributes));
        EXPECT_EQ(attributes.VendorID, want.attributes.VendorID);
        EXPECT_EQ(attributes.ProductID, want.attributes.ProductID);
        EXPECT_EQ(attributes.VersionNumber, want.attributes.VersionNumber);
        DeviceCaps caps;
        ASSERT_TRUE(channel->readCaps(caps));
        EXPECT_EQ(caps.InputReportByteLength, want.caps.InputReportByteLength);
        EXPECT_EQ(caps.OutputReportByteLength, want.caps.OutputReportByteLength);
    }
}

// Holds only what cannot be read off the fake device itself; the test takes IDs, strings and
// descriptor from device.
struct DescriptionCase {
    const char* name;
    FakeHidDevice device;
    std::uint16_t bus;
    int interfaceNumber;
    std::uint16_t version;
};

class Description : public UdevBackendTest,
                    public ::testing::WithParamInterface<DescriptionCase> {};

// What the system tells of a device without opening it: the bus and IDs from the HID device,
// the version, interface and strings from the USB device above it where there is one, else
// the HID device's name and unique ID.
TEST_P(Description, ComesFromSysfsAlone) {
    FakeHidDevice fake = GetParam().device;
    // Replaces whatever descriptor the case brought. The last check expects these same bytes back,
    // unchanged.
    fake.reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0};
    testbed.plug(fake);
    const auto listed = backend.listDevices();
    // Must come before listed[0] is used, which would be out of range for an empty listing.
    ASSERT_EQ(listed.size(), 1u);
    const auto details = backend.describeDevice(listed[0]);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->bus, GetParam().bus);
    EXPECT_EQ(details->attributes.VendorID, fake.vendor);
    EXPECT_EQ(details->attributes.ProductID, fake.product);
    EXPECT_EQ(details->attributes.VersionNumber, GetParam().version);
    EXPECT_EQ(details->interfaceNumber, GetParam().interfaceNumber);
    EXPECT_EQ(details->manufacturer, fake.manufacturer);
    EXPECT_EQ(details->product, fake.productName);
    EXPECT_EQ(details->serialNumber, fake.serialNumber);
    EXPECT_EQ(details->reportDescriptor, fake.reportDescriptor);
}

// Works on its own copy, so a case can be built in one expression from board() or virtualPad().
FakeHidDevice withStrings(FakeHidDevice device, std::string manufacturer, std::string product,
                          std::string serial) {
    device.manufacturer = std::move(manufacturer);
    device.productName = std::move(product);
    device.serialNumber = std::move(serial);
    return device;
}

// The trailing space in the first serial number must survive, so strings are compared as they
// stand, not trimmed. Off USB there is no interface, told as -1, and no manufacturer, told as an
// empty string.
INSTANTIATE_TEST_SUITE_P(
    Table, Description,
    ::testing::Values(
        DescriptionCase{"usb", withStrings(board(), "Dorlit", "Evaluation board", "B 1 "), 3, 0,
                        0x0100},
        DescriptionCase{"usb_without_strings", board(), 3, 0, 0x0100},
        // Off USB the HID core's name is the product and HID_UNIQ the serial number.
        DescriptionCase{"virtual", withStrings(virtualPad(), "", "Pad", "aa:bb"), 6, -1, 0}),
    [](const ::testing::TestParamInfo<DescriptionCase>& param) {
        // Test names may hold only letters, digits and underscores, which is why the cases are
        // named this way.
        return std::string(param.param.name);
    });

// The entry was listed while the device was there. Describing it looks at the system as it is now,
// so a stale entry gives nothing instead of old data.
TEST_F(UdevBackendTest, GoneDeviceHasNoDescription) {
    const auto plugged = testbed.plug(board());
    const auto listed = backend.listDevices();
    ASSERT_EQ(listed.size(), 1u);
    testbed.unplug(plugged);
    EXPECT_FALSE(backend.describeDevice(listed[0]).has_value());
}

// The channel opens all the same; only the string request is refused, so callers must be ready for
// a device without names.
TEST_F(UdevBackendTest, DeviceOffUsbHasNoStrings) {
    testbed.plug(virtualPad());
    const auto listed = backend.listDevices();
    ASSERT_EQ(listed.size(), 1u);
    auto channel = backend.open(listed[0], OpenMode::QueryOnly);
    ASSERT_NE(channel, nullptr);
    std::vector<char16_t> text(kStringBufferChars, 0xFFFF);
    EXPECT_EQ(channel->readString({StringKind::Product, 0}, text), StringStatus::Refused);
}

// The node path alone does not identify a device, since the second plug gets hidraw0 again. The
// instance ID, the sysfs path, is what tells the two plugs apart, and open must go by it.
TEST_F(UdevBackendTest, ReplugIsANewDeviceOnTheSamePath) {
    const auto first = testbed.plug(board(1));
    const auto before = backend.listDevices();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].instanceId, first.hidrawSyspath);

    testbed.unplug(first);
    EXPECT_TRUE(backend.listDevices().empty());
    // An entry from before the unplug opens nothing while no device is there.
    EXPECT_EQ(backend.open(before[0], OpenMode::QueryOnly), nullptr);

    // Same node name, but HID sequence 2 and device number 5, as a real replug would bring.
    testbed.plug(board(2, "hidraw0", 5));
    const auto after = backend.listDevices();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].path, before[0].path);
    EXPECT_NE(after[0].instanceId, before[0].instanceId);
    EXPECT_EQ(backend.open(before[0], OpenMode::QueryOnly), nullptr)
        << "the old plug's identity must not open the new device";
    EXPECT_NE(backend.open(after[0], OpenMode::QueryOnly), nullptr);
}

// The instance ID is still right and only the path is changed, so open must check both before it
// gives out a channel.
TEST_F(UdevBackendTest, OpenRefusesPathThatIsNotTheListedOne) {
    testbed.plug(board());
    auto listed = backend.listDevices().at(0);
    listed.path = "/dev/hidraw9";
    EXPECT_EQ(backend.open(listed, OpenMode::QueryOnly), nullptr);
}

class HotPlugTest : public UdevBackendTest {
protected:
    // Subscribes before a test plugs anything, so no event is missed. The callback counts in a
    // plain int, which needs it to run on the thread that runs the loop.
    void SetUp() override {
        watch = backend.watchDeviceChanges(loop, [this] { ++broadcasts; });
        ASSERT_NE(watch, nullptr);
    }

    // Runs the loop until `count` broadcasts have come, then a little longer so that any
    // extra broadcast for the same events shows up too.
    void runUntilBroadcasts(int count) {
        // Waits for at least count, so a surplus broadcast ends the wait too; the exact number is
        // checked by the caller. A failed ASSERT leaves only this helper.
        ASSERT_TRUE(loop.runUntil([&] { return broadcasts >= count; }, kEventGuard));
        // The condition is never true, so the loop runs for the full 50 ms.
        loop.runUntil([] { return false; }, 50ms);
    }

    // Declared before watch, so the subscription ends before the loop and the counter it uses go
    // away.
    PlainMainLoop loop;
    int broadcasts = 0;
    std::unique_ptr<Subscription> watch;
};

// One plug touches several sysfs devices, yet the listener must hear of it once; the count then
// goes to 2 with the unplug.
TEST_F(HotPlugTest, PlugAndUnplugEachBroadcastOnce) {
    const auto plugged = testbed.plug(board());
    runUntilBroadcasts(1);
    EXPECT_EQ(broadcasts, 1);

    testbed.unplug(plugged);
    runUntilBroadcasts(2);
    EXPECT_EQ(broadcasts, 2);
}

// Events that are already waiting when the loop looks are merged: three plugs, one broadcast. A
// listener must therefore list the devices again and not count broadcasts.
TEST_F(HotPlugTest, BurstOfEventsBecomesOneBroadcast) {
    // Three devices arrive before the main loop gets to look.
    testbed.plug(board());
    testbed.plug(usbKeyboard());
    testbed.plug(virtualPad());
    runUntilBroadcasts(1);
    EXPECT_EQ(broadcasts, 1);
}

// Destroying the subscription is what ends it. The loop still gets 100 ms, so that a broadcast
// sent in spite of that would be counted.
TEST_F(HotPlugTest, EndedSubscriptionBroadcastsNoMore) {
    watch.reset();
    testbed.plug(board());
    loop.runUntil([] { return false; }, 100ms);
    EXPECT_EQ(broadcasts, 0);
}

// The controller over this backend, as the program runs it.
class ControllerOnUdevTest : public UdevBackendTest {
protected:
    PlainMainLoop loop;
    int changes = 0;

    // The handler is set before the test runs the loop, so the first change is counted. The
    // controller keeps using loop and the backend; as a local of the test it is destroyed before
    // both.
    std::unique_ptr<TJvHidDeviceController> startController() {
        auto controller = std::make_unique<TJvHidDeviceController>(sharedBackend, loop);
        controller->OnDeviceChange = [this] { ++changes; };
        return controller;
    }
};

TEST_F(ControllerOnUdevTest, StartsQuietlyWithoutDevices) {
    ::testing::internal::CaptureStderr();
    auto controller = startController();
    // The first change comes from starting up, not from a device, and so arrives on an empty
    // system too. Only after it is the count of 0 a finding and not just the state before the
    // first look.
    ASSERT_TRUE(loop.runUntil([&] { return changes == 1; }, kEventGuard));
    EXPECT_EQ(controller->Count(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Waits on exact counts: 1 for the start with the board already there, 2 for the unplug, 3 for the
// replug. Each wait must end before the next step, or two events could merge into one change and
// the count would fall behind.
TEST_F(ControllerOnUdevTest, FollowsBoardThroughPlugUnplugAndReplug) {
    const auto first = testbed.plug(board(1));
    auto controller = startController();
    ASSERT_TRUE(loop.runUntil([&] { return changes == 1; }, kEventGuard));
    ASSERT_EQ(controller->Count(), 1);
    EXPECT_EQ(controller->DeviceAt(0)->VendorID(), board::kVendorId);
    EXPECT_EQ(controller->DeviceAt(0)->ProductID(), board::kProductId);
    // One data byte and the ID byte in front of it.
    EXPECT_EQ(controller->DeviceAt(0)->Caps().InputReportByteLength, 2);

    testbed.unplug(first);
    ASSERT_TRUE(loop.runUntil([&] { return changes == 2; }, kEventGuard));
    EXPECT_EQ(controller->Count(), 0);

    const auto second = testbed.plug(board(2, "hidraw0", 5));
    ASSERT_TRUE(loop.runUntil([&] { return changes == 3; }, kEventGuard));
    ASSERT_EQ(controller->Count(), 1);
    // The path of the second plug shows that the controller took up the new device and did not
    // bring back the old entry.
    EXPECT_EQ(controller->DeviceAt(0)->InstanceId(), second.hidrawSyspath);
}

}  // namespace
}  // namespace hid::hidraw

int main(int argc, char** argv) {
    // Has to come first: InitGoogleTest takes its own flags out of argc and argv, so after it this
    // call would get a shortened command line.
    hid::hidraw::testing::reexecUnderUmockdev(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
