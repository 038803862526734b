// The Linux HID backend and the device controller on a real kernel, against the virtual board
// driven in-process: over a USB gadget on dummy_hcd (a real USB device, strings through libusb)
// and over uhid (no USB above the HID device). The suites are run in two groups in one boot:
// first without udevd (kernel uevents only), then with udevd.
#include <linux/input.h>
#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/descriptor/descriptor_limits.h"
#include "platform/hid/devices/hid_device_controller.h"
#include "platform/hid/linux/device_change_watch.h"
#include "platform/hid/main_loop/plain_main_loop.h"
#include "tests/support/process_census.h"
#include "tests/vm/support/hang_guard.h"
#include "tests/vm/support/hidraw_lookup.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/gadget_transport.h"
#include "tools/virtual_board/uhid_transport.h"

namespace {

using namespace std::chrono_literals;
using hid::TJvHidDevice;
using hid::TJvHidDeviceController;
using Bytes = std::vector<std::uint8_t>;

using vmtest::kReleaseLimit;
using vmtest::kWait;

// The Dorlit descriptor with report ID 5 on its input and output report.
vboard::BoardIdentity boardWithNumberedReports() {
    vboard::BoardIdentity board = vboard::dorlitBoard();
    board.reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x05,
                              0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01,
                              0x09, 0x02, 0x81, 0x02, 0x09, 0x03, 0x91, 0x02, 0xC0};
    board.numberedReports = true;
    board.reportLength = 2;
    return board;
}

struct DeliveredReport {
    std::uint8_t reportId;
    Bytes data;
    bool operator==(const DeliveredReport&) const = default;
};

void PrintTo(const DeliveredReport& report, std::ostream* out) {
    *out << "id " << int{report.reportId} << " data";
    for (auto byte : report.data) {
        *out << ' ' << int{byte};
    }
}

// The controller on the system backend with a plain main loop, as the program uses them, plus
// a record of every broadcast and delivered report.
class ControllerOnKernel {
public:
    ControllerOnKernel() : backend_(hid::makeSystemBackend({})) {
        controller_ = std::make_unique<TJvHidDeviceController>(backend_, loop_);
        controller_->OnDeviceChange = [this] { ++changes; };
        controller_->OnDeviceData = [this](TJvHidDevice*, std::uint8_t id, const std::uint8_t* data,
                                           std::uint16_t size) {
            reports.push_back({id, Bytes(data, data + size)});
        };
    }

    bool runUntil(const std::function<bool()>& done) { return loop_.runUntil(done, kWait); }
    // Lets whatever is on its way arrive.
    void runFor(std::chrono::milliseconds time) {
        loop_.runUntil([] { return false; }, time);
    }

    // The first attached device with the board's IDs (or another product ID), or nullptr.
    TJvHidDevice* attachedBoard(std::uint16_t productId = board::kProductId) const {
        for (int i = 0; i < controller_->Count(); ++i) {
            TJvHidDevice* device = controller_->DeviceAt(i);
            if (device->Attached() && device->VendorID() == board::kVendorId &&
                device->ProductID() == productId) {
                return device;
            }
        }
        return nullptr;
    }

    bool waitForBoard(std::uint16_t productId = board::kProductId) {
        return runUntil([this, productId] { return attachedBoard(productId) != nullptr; });
    }

    // Claims the board as the form does; nullptr when that fails.
    TJvHidDevice* claimBoard(std::uint16_t productId = board::kProductId) {
        if (!waitForBoard(productId)) {
            return nullptr;
        }
        for (int i = 0; i < controller_->Count(); ++i) {
            if (controller_->DeviceAt(i) == attachedBoard(productId)) {
                TJvHidDevice* claimed = nullptr;
                if (!controller_->ClaimDeviceAt(i, claimed)) {
                    return nullptr;
                }
                // The reading thread opens the node itself; what the device sends before that
                // is not queued for this program, as on any system. A device without input
                // reports gets no reading thread, so there is nothing to wait for.
                if (claimed->Caps().InputReportByteLength > 0) {
                    runUntil([&] { return claimed->ReadingBegun(); });
                }
                return claimed;
            }
        }
        return nullptr;
    }

    hid::HidBackend& backend() { return *backend_; }
    TJvHidDeviceController& controller() { return *controller_; }

    int changes = 0;
    std::vector<DeliveredReport> reports;

private:
    hid::PlainMainLoop loop_;
    std::shared_ptr<hid::HidBackend> backend_;
    std::unique_ptr<TJvHidDeviceController> controller_;
};

// Output reports that reach the board within the wait, at least `count` of them.
std::vector<vboard::OutputReport> receivedByBoard(vboard::BoardTransport& board,
                                                  std::size_t count) {
    std::vector<vboard::OutputReport> all;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd watched{board.pollFd(), POLLIN, 0};
        if (::poll(&watched, 1, 100) > 0) {
            for (auto& report : board.receive()) {
                all.push_back(std::move(report));
            }
        }
    }
    return all;
}

bool writeReport(TJvHidDevice& device, const Bytes& report) {
    std::uint32_t written = 0;
    return device.WriteReport(report.data(), static_cast<std::uint32_t>(report.size()), written) &&
           written == report.size();
}

// ---------------------------------------------------------------------------------------------
// Over the USB gadget, with udevd running.

class OverUsbGadget : public testing::Test {
protected:
    vboard::GadgetTransport board_{vboard::dorlitBoard(), ""};
    void SetUp() override { board_.plug(); }
};

TEST_F(OverUsbGadget, UdevdRunsSoTheBackendFollowsTheUdevSource) {
    EXPECT_TRUE(hid::hidraw::udevDaemonRuns());
}

TEST_F(OverUsbGadget, ListsTheBoardWithItsUsbParent) {
    ControllerOnKernel host;
    ASSERT_TRUE(host.waitForBoard());
    const auto node = vmtest::waitForHidraw(board::kVendorId, board::kProductId, kWait);
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->onUsb) << node->sysfsPath;

    TJvHidDevice* board = host.attachedBoard();
    EXPECT_EQ(board->DevicePath(), node->devicePath);
    EXPECT_EQ(board->InstanceId(), node->sysfsPath);
    EXPECT_EQ(board->Attributes().VersionNumber, 0x0100);  // bcdDevice of the USB device
    EXPECT_EQ(board->Caps().InputReportByteLength, 2);
    EXPECT_EQ(board->Caps().OutputReportByteLength, 2);
}

TEST_F(OverUsbGadget, PlugAndUnplugBecomeDeviceChangeBroadcasts) {
    ControllerOnKernel host;
    ASSERT_TRUE(host.waitForBoard());
    const int atStart = host.changes;

    board_.unplug();
    EXPECT_TRUE(host.runUntil([&] { return host.attachedBoard() == nullptr; }));
    EXPECT_GT(host.changes, atStart);

    const int afterUnplug = host.changes;
    board_.plug();
    EXPECT_TRUE(host.waitForBoard());
    EXPECT_GT(host.changes, afterUnplug);
}

TEST_F(OverUsbGadget, AllOffAndLedReportsArriveAsTheBoardExpects) {
    ControllerOnKernel host;
    TJvHidDevice* board = host.claimBoard();
    ASSERT_NE(board, nullptr);
    const std::vector<Bytes> written{{0x00, 0x00}, {0x00, 0x04}, {0x00, 0x81}, {0x00, 0xFF}};
    for (const Bytes& report : written) {
        EXPECT_TRUE(writeReport(*board, report));
    }
    // On the wire a report without an ID is its data byte alone.
    std::vector<Bytes> wire;
    for (const auto& report : receivedByBoard(board_, written.size())) {
        wire.push_back(report.wireBytes);
    }
    EXPECT_EQ(wire, (std::vector<Bytes>{{0x00}, {0x04}, {0x81}, {0xFF}}));
    host.controller().ReleaseDevice(board);
}

TEST_F(OverUsbGadget, Int1ReportsArriveWithTheReportIdByteFirst) {
    ControllerOnKernel host;
    TJvHidDevice* board = host.claimBoard();
    ASSERT_NE(board, nullptr);
    const Bytes pressed{0x01};
    const Bytes released{0x00};
    // The host polls the endpoint once the reading thread has the node open; retry the first
    // report until it is taken.
    ASSERT_TRUE(host.runUntil([&] { return board_.sendInput(0, pressed); }));
    ASSERT_TRUE(host.runUntil([&] { return host.reports.size() >= 1; }));
    ASSERT_TRUE(host.runUntil([&] { return board_.sendInput(0, released); }));
    ASSERT_TRUE(host.runUntil([&] { return host.reports.size() >= 2; }));
    EXPECT_EQ(host.reports, (std::vector<DeliveredReport>{{0x00, {0x01}}, {0x00, {0x00}}}));
    host.controller().ReleaseDevice(board);
}

TEST_F(OverUsbGadget, ReadsTheIdentityStringsThroughUsb) {
    ControllerOnKernel host;
    TJvHidDevice* board = host.claimBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->ReadVendorString(), u"Tolvane");
    EXPECT_EQ(board->ReadProductString(), u"Dorlit Evaluation Board");
    EXPECT_EQ(board->ReadSerialString(), u"DORLIT-0001");
    EXPECT_EQ(board->ReadIndexedString(board::kInterfaceStringIndex), "")
        << "the gadget has no interface string";
    host.controller().ReleaseDevice(board);
}

TEST_F(OverUsbGadget, StringDescriptorZeroIsTheLanguageList) {
    ControllerOnKernel host;
    ASSERT_TRUE(host.waitForBoard());
    const auto listed = host.backend().listDevices();
    const auto entry = std::find_if(listed.begin(), listed.end(), [&](const auto& device) {
        return device.path == host.attachedBoard()->DevicePath();
    });
    ASSERT_NE(entry, listed.end());
    auto channel = host.backend().open(*entry, hid::OpenMode::QueryOnly);
    ASSERT_TRUE(channel);
    std::vector<char16_t> buffer(hid::kStringBufferChars, 0xFFFF);
    ASSERT_EQ(channel->readString({hid::StringKind::Indexed, 0}, buffer),
              hid::StringStatus::Answered);
    EXPECT_EQ(buffer[0], 0x0409);
}

TEST_F(OverUsbGadget, UnplugWithAReadPendingEndsReadingAndReleasesPromptly) {
    ControllerOnKernel host;
    TJvHidDevice* board = host.claimBoard();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(board->IsClaimed());

    board_.unplug();  // the reading thread has a read pending on the node
    ASSERT_TRUE(host.runUntil([&] { return !board->Attached(); }));
    std::uint32_t written = 99;
    const std::uint8_t report[2] = {0x00, 0x04};
    EXPECT_FALSE(board->WriteReport(report, 2, written));
    {
        vmtest::HangGuard guard(kReleaseLimit, "ReleaseDevice after unplug");
        host.controller().ReleaseDevice(board);
    }
    EXPECT_EQ(host.attachedBoard(), nullptr);
    EXPECT_TRUE(host.reports.empty());

    // The same board plugged again is a new device that claims and reads as before.
    board_.plug();
    TJvHidDevice* again = host.claimBoard();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(host.runUntil([&] { return board_.sendInput(0, Bytes{0x01}); }));
    EXPECT_TRUE(host.runUntil([&] { return !host.reports.empty(); }));
    host.controller().ReleaseDevice(again);
}

TEST_F(OverUsbGadget, ReleaseWithABoardStillPluggedReturnsPromptly) {
    ControllerOnKernel host;
    TJvHidDevice* board = host.claimBoard();
    ASSERT_NE(board, nullptr);
    {
        vmtest::HangGuard guard(kReleaseLimit, "ReleaseDevice with a read pending");
        host.controller().ReleaseDevice(board);
    }
    // A report sent after the release is never delivered.
    board_.sendInput(0, Bytes{0x01});
    host.runFor(1s);
    EXPECT_TRUE(host.reports.empty());
}

// ---------------------------------------------------------------------------------------------
// Without udevd: plug and unplug still seen, through the kernel's own uevents.

struct TransportCase {
    const char* name;
    bool gadget;
};
void PrintTo(const TransportCase& c, std::ostream* out) {
    *out << c.name;
}

std::unique_ptr<vboard::BoardTransport> makeBoard(const TransportCase& which) {
    if (which.gadget) {
        return std::make_unique<vboard::GadgetTransport>(vboard::dorlitBoard(), "");
    }
    return std::make_unique<vboard::UhidTransport>(vboard::dorlitBoard(), "/dev/uhid", BUS_USB);
}

class WithoutUdevd : public testing::TestWithParam<TransportCase> {};

TEST_P(WithoutUdevd, PlugAndUnplugAreSeenThroughKernelUevents) {
    ASSERT_FALSE(hid::hidraw::udevDaemonRuns()) << "this group must run before udevd starts";
    auto board = makeBoard(GetParam());
    ControllerOnKernel host;
    ASSERT_TRUE(host.runUntil([&] { return host.changes > 0; }));  // the start-up rescan

    board->plug();
    EXPECT_TRUE(host.waitForBoard());
    const int afterPlug = host.changes;
    board->unplug();
    EXPECT_TRUE(host.runUntil([&] { return host.attachedBoard() == nullptr; }));
    EXPECT_GT(host.changes, afterPlug);
}

INSTANTIATE_TEST_SUITE_P(Transports, WithoutUdevd,
                         testing::Values(TransportCase{"uhid", false},
                                         TransportCase{"gadget", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// Over uhid: report IDs pass unchanged both ways; a device off USB has no USB strings.

struct ReportIdCase {
    const char* name;
    vboard::BoardIdentity identity;
    std::uint8_t reportId;
};
void PrintTo(const ReportIdCase& c, std::ostream* out) {
    *out << c.name;
}

class OverUhid : public testing::TestWithParam<ReportIdCase> {};

TEST_P(OverUhid, ReportIdsPassUnchangedBothWays) {
    const ReportIdCase& which = GetParam();
    vboard::UhidTransport board(which.identity, "/dev/uhid", BUS_USB);
    board.plug();
    ControllerOnKernel host;
    TJvHidDevice* device = host.claimBoard();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Caps().InputReportByteLength, 2);
    EXPECT_EQ(device->Caps().OutputReportByteLength, 2);

    EXPECT_TRUE(writeReport(*device, {which.reportId, 0x04}));
    const auto received = receivedByBoard(board, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].wireBytes, (Bytes{which.reportId, 0x04}));

    ASSERT_TRUE(board.sendInput(which.reportId, Bytes{0x01}));
    ASSERT_TRUE(host.runUntil([&] { return !host.reports.empty(); }));
    EXPECT_EQ(host.reports.front(), (DeliveredReport{which.reportId, {0x01}}));
    host.controller().ReleaseDevice(device);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, OverUhid,
                         testing::Values(ReportIdCase{"without_ids", vboard::dorlitBoard(), 0x00},
                                         ReportIdCase{"numbered", boardWithNumberedReports(),
                                                      0x05}),
                         [](const auto& param) { return std::string(param.param.name); });

struct OffUsbCase {
    const char* name;
    std::uint16_t bus;
};
void PrintTo(const OffUsbCase& c, std::ostream* out) {
    *out << c.name;
}

class OffUsb : public testing::TestWithParam<OffUsbCase> {};

TEST_P(OffUsb, StringReadsGiveEmptyTextAndReportsStillFlow) {
    vboard::UhidTransport board(vboard::dorlitBoard(), "/dev/uhid", GetParam().bus);
    board.plug();
    ControllerOnKernel host;
    TJvHidDevice* device = host.claimBoard();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->ReadVendorString(), u"");
    EXPECT_EQ(device->ReadProductString(), u"");
    EXPECT_EQ(device->ReadSerialString(), u"");
    EXPECT_EQ(device->ReadIndexedString(board::kInterfaceStringIndex), "");
    EXPECT_TRUE(writeReport(*device, {0x00, 0x04}));
    EXPECT_EQ(receivedByBoard(board, 1).size(), 1u);
    host.controller().ReleaseDevice(device);
}

INSTANTIATE_TEST_SUITE_P(Buses, OffUsb,
                         testing::Values(OffUsbCase{"usb_bus_type", BUS_USB},
                                         OffUsbCase{"bluetooth", BUS_BLUETOOTH}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// Hostile devices over uhid, each beside a good board: odd descriptors the kernel accepts and
// reports of the wrong size must neither crash nor hang the controller, nor keep it from
// serving the good board.

constexpr std::uint16_t kHostileProduct = 0x1236;

Bytes withinDorlitCollection(const Bytes& items) {
    Bytes descriptor = board::reportDescriptor();
    descriptor.insert(descriptor.end() - 1, items.begin(), items.end());  // before End Collection
    return descriptor;
}

// Nearly as long as uhid takes: the board's descriptor padded with Push/Pop pairs.
Bytes hugeDescriptor() {
    Bytes padding;
    while (padding.size() + board::reportDescriptor().size() + 2 <=
           hid::descriptor::kMaxKernelDescriptorBytes) {
        padding.insert(padding.end(), {0xA4, 0xB4});
    }
    return withinDorlitCollection(padding);
}

struct HostileCase {
    const char* name;
    Bytes descriptor;
    std::vector<Bytes> reports;  // what the device sends once claimed
    std::size_t inputBytes;      // the declared input report's size, 0 for none; one of that
                                 // size still arrives after the hostile ones
};
void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<std::size_t> reportSizes(const std::vector<DeliveredReport>& reports) {
    std::vector<std::size_t> sizes;
    for (const auto& report : reports) {
        sizes.push_back(report.data.size());
    }
    return sizes;
}

const Bytes kEmpty{};
const Bytes kOversize(4096, 0xEE);  // uhid's largest

class HostileDevice : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileDevice, NeitherHarmsTheControllerNorAGoodBoardBesideIt) {
    const HostileCase& which = GetParam();
    vboard::BoardIdentity identity = vboard::dorlitBoard();
    identity.productId = kHostileProduct;
    identity.reportDescriptor = which.descriptor;
    vboard::UhidTransport hostile(identity, "/dev/uhid", BUS_USB);
    vboard::UhidTransport good(vboard::dorlitBoard(), "/dev/uhid", BUS_USB);
    hostile.plug();
    ASSERT_TRUE(vmtest::waitForHidraw(board::kVendorId, kHostileProduct, kWait))
        << "the kernel made no hidraw node for the descriptor";
    good.plug();

    ControllerOnKernel host;
    ASSERT_TRUE(host.waitForBoard(kHostileProduct));
    if (TJvHidDevice* odd = host.claimBoard(kHostileProduct)) {
        for (const Bytes& report : which.reports) {
            hostile.sendInput(0, report);
        }
        if (which.inputBytes > 0) {
            Bytes wellFormed(which.inputBytes, 0x00);
            wellFormed[0] = 0x01;
            ASSERT_TRUE(hostile.sendInput(0, wellFormed));
            EXPECT_TRUE(host.runUntil([&] {
                return !host.reports.empty() && host.reports.back().data == wellFormed;
            })) << "delivered sizes "
                << testing::PrintToString(reportSizes(host.reports));
        }
        vmtest::HangGuard guard(kReleaseLimit, "ReleaseDevice of the hostile device");
        host.controller().ReleaseDevice(odd);
    } else {
        EXPECT_EQ(which.inputBytes, 0u) << "a device with readable reports was refused";
    }

    host.reports.clear();
    TJvHidDevice* board = host.claimBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(writeReport(*board, {0x00, 0x04}));
    EXPECT_EQ(receivedByBoard(good, 1).size(), 1u);
    ASSERT_TRUE(good.sendInput(0, Bytes{0x01}));
    EXPECT_TRUE(host.runUntil([&] { return !host.reports.empty(); }));
    vmtest::HangGuard guard(kReleaseLimit, "ReleaseDevice of the good board");
    host.controller().ReleaseDevice(board);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileDevice,
    testing::Values(
        HostileCase{"no_reports", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0}, {{0x01}}, 0},
        HostileCase{"feature_report_only",
                    {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF,
                     0x00, 0x75, 0x08, 0x95, 0x01, 0x09, 0x01, 0xB1, 0x02, 0xC0},
                    {{0x01}, kEmpty},
                    0},
        // A reserved main item (tag 13) and a reserved local item (tag 11), both without data.
        HostileCase{"reserved_items", withinDorlitCollection({0xD0, 0xB8}), {{0x01}}, 1},
        HostileCase{"huge_descriptor", hugeDescriptor(), {{0x01}}, 1},
        HostileCase{"oversize_and_empty_reports",
                    board::reportDescriptor(),
                    {kOversize, kEmpty, Bytes(64, 0xEE), kOversize},
                    1},
        // One input report of 4095 bytes, the most the kernel takes; then longer and shorter ones.
        HostileCase{"huge_input_report",
                    {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF,
                     0x00, 0x75, 0x08, 0x96, 0xFF, 0x0F, 0x09, 0x01, 0x81, 0x02, 0xC0},
                    {kOversize, kEmpty, {0xEE}},
                    4095}),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// Plug and unplug cycles on the real kernel with reports and writes on the way: every release
// returns and the process keeps no descriptor or thread from them. 20 cycles by default; a
// soak run asks for more through ZEPHAN_VM_PLUG_CYCLES.

int plugCycles() {
    const char* asked = std::getenv("ZEPHAN_VM_PLUG_CYCLES");
    const int cycles = asked ? std::atoi(asked) : 0;
    return cycles > 0 ? cycles : 20;
}

TEST(PlugCyclesOverUhid, LeaveNoDescriptorOrThreadBehind) {
    vboard::UhidTransport board(vboard::dorlitBoard(), "/dev/uhid", BUS_USB);
    ControllerOnKernel host;
    ASSERT_TRUE(host.runUntil([&] { return host.changes > 0; }));  // the start-up rescan
    const auto atStart = testsupport::ProcessCensus::now();
    const int cycles = plugCycles();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        board.plug();
        TJvHidDevice* device = host.claimBoard();
        ASSERT_NE(device, nullptr) << "cycle " << cycle;
        board.sendInput(0, Bytes{static_cast<std::uint8_t>(cycle)});
        writeReport(*device, {0x00, static_cast<std::uint8_t>(cycle)});
        board.receive();
        host.runFor(std::chrono::milliseconds(cycle % 3 * 10));
        vmtest::HangGuard guard(kReleaseLimit, "ReleaseDevice in cycle " + std::to_string(cycle));
        if (cycle % 2 == 0) {
            board.unplug();  // unplugged with a read pending, released afterwards
            ASSERT_TRUE(host.runUntil([&] { return !device->Attached(); })) << "cycle " << cycle;
            host.controller().ReleaseDevice(device);
        } else {
            host.controller().ReleaseDevice(device);
            board.unplug();
        }
        ASSERT_TRUE(host.runUntil([&] { return host.attachedBoard() == nullptr; }))
            << "cycle " << cycle;
    }
    host.runFor(200ms);
    const auto atEnd = testsupport::ProcessCensus::now();
    testsupport::expectNothingLeftBehind(cycles, atStart, atEnd);
}

}  // namespace
