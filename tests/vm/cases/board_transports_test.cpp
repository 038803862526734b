// The dorlit-virtual-board program on a real kernel: over each transport it must look to the
// host exactly like a Dorlit board, pass LED and INT1 reports, plug and unplug on command and
// leave nothing behind however it ends.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/linux/unique_fd.h"
#include "tests/vm/support/child_process.h"
#include "tests/vm/support/hang_guard.h"
#include "tests/vm/support/hidraw_lookup.h"
#include "tools/virtual_board/board_identity.h"

namespace {

using hid::UniqueFd;
using vmtest::ChildProcess;
using vmtest::kWait;

// The tests want this folder wholly empty, so a gadget set up by anything else on the machine
// fails them too.
constexpr const char* kGadgets = "/sys/kernel/config/usb_gadget";

struct TransportCase {
    const char* name;
    std::vector<std::string> options;
    // Whether the node is expected to sit on a USB device. It is false for uhid, even though that
    // device also reports BUS_USB as its bus type.
    bool onUsb;
};

// Names the case in gtest's messages instead of dumping its bytes.
void PrintTo(const TransportCase& c, std::ostream* out) {
    *out << c.name;
}

// The program comes first because ChildProcess runs the first word as a path, without searching
// PATH.
std::vector<std::string> boardCommand(const std::vector<std::string>& options) {
    std::vector<std::string> command{VIRTUAL_BOARD_PROGRAM, "--lines"};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

// One read takes one report from hidraw. A timeout and a failed read both give an empty vector,
// which matches no expected report, so callers need no separate error check.
std::vector<std::uint8_t> readReport(int fd, std::chrono::milliseconds timeout) {
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) <= 0) {
        return {};
    }
    std::uint8_t buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    return n > 0 ? std::vector<std::uint8_t>(buffer, buffer + n) : std::vector<std::uint8_t>{};
}

class VirtualBoardOver : public testing::TestWithParam<TransportCase> {
protected:
    // Waits twice: the program's own line says that it has plugged, but the kernel may make the
    // hidraw node later. If either wait fails, the test body is skipped and TearDown still runs.
    void SetUp() override {
        board_ = std::make_unique<ChildProcess>(boardCommand(GetParam().options));
        // The colon and space matter: "plugged" alone would also be found in "unplugged".
        ASSERT_TRUE(board_->waitForLine(": plugged", kWait)) << board_->output();
        auto found = vmtest::waitForHidraw(board::kVendorId, board::kProductId, kWait);
        ASSERT_TRUE(found) << "no hidraw node for " << board::usbId() << "\n" << board_->output();
        node_ = *found;
    }

    void TearDown() override {
        // Empty when the signal test has already ended the program; there is then nobody to send
        // "quit" to, and only the leftovers are checked.
        if (board_) {
            board_->sendLine("quit");
            EXPECT_EQ(board_->waitForExit(kWait), 0) << board_->output();
        }
        EXPECT_TRUE(vmtest::waitForNoHidraw(board::kVendorId, board::kProductId, kWait));
        EXPECT_TRUE(vmtest::folderEntries(kGadgets).empty()) << "a gadget was left behind";
    }

    // Held by pointer so that a test can end one program and start another within the same
    // fixture.
    std::unique_ptr<ChildProcess> board_;
    vmtest::HidrawNode node_;
};

TEST_P(VirtualBoardOver, AppearsAsTheDorlitBoardWithItsReportDescriptor) {
    UniqueFd fd(::open(node_.devicePath.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(fd);
    hidraw_devinfo info{};
    ASSERT_EQ(::ioctl(fd.get(), HIDIOCGRAWINFO, &info), 0);
    EXPECT_EQ(info.bustype, BUS_USB);
    // hidraw declares both IDs as signed 16-bit values. Without the cast an ID such as 0xCAFE
    // would be compared as -13570 and never match.
    EXPECT_EQ(static_cast<std::uint16_t>(info.vendor), board::kVendorId);
    EXPECT_EQ(static_cast<std::uint16_t>(info.product), board::kProductId);

    int size = 0;
    ASSERT_EQ(::ioctl(fd.get(), HIDIOCGRDESCSIZE, &size), 0);
    hidraw_report_descriptor descriptor{};
    // The kernel copies no more than the size given here, so it has to be set before the call.
    descriptor.size = static_cast<std::uint32_t>(size);
    ASSERT_EQ(::ioctl(fd.get(), HIDIOCGRDESC, &descriptor), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(descriptor.value, descriptor.value + size),
              board::reportDescriptor());

    char name[256] = {};
    // On success this ioctl returns the number of bytes copied, not 0 as the two descriptor calls
    // do.
    ASSERT_GT(::ioctl(fd.get(), HIDIOCGRAWNAME(sizeof name), name), 0);
    EXPECT_STREQ(name, "Tolvane Dorlit Evaluation Board");
    EXPECT_EQ(node_.onUsb, GetParam().onUsb) << node_.sysfsPath;
}

TEST_P(VirtualBoardOver, ShowsEachLedByteAndSendsInt1Reports) {
    UniqueFd fd(::open(node_.devicePath.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(fd);
    // The first byte is the report number, which hidraw wants even from a device without report
    // IDs, where it is 0. The second is the LED byte: 0x04 is bit 2, and counting up from P1.16
    // that is P1.18.
    const std::uint8_t p118[2] = {0x00, 0x04};
    ASSERT_EQ(::write(fd.get(), p118, 2), 2);
    EXPECT_TRUE(board_->waitForLine(
        "LEDs 0x04: P1.16 off, P1.17 off, P1.18 on, P1.19 off, P1.20 off, P1.21 off, P1.22 off, "
        "P1.23 off",
        kWait))
        << board_->output();
    const std::uint8_t allOn[2] = {0x00, 0xFF};
    ASSERT_EQ(::write(fd.get(), allOn, 2), 2);
    EXPECT_TRUE(board_->waitForLine("LEDs 0xFF: P1.16 on", kWait)) << board_->output();

    // The board has no report IDs, so hidraw hands over the data byte alone.
    board_->sendLine("press");
    // hidraw queues reports only for descriptors already open, so fd must be opened before "press"
    // is sent. Reading here before "release" also ties each report to its command.
    EXPECT_EQ(readReport(fd.get(), kWait), std::vector<std::uint8_t>{0x01});
    board_->sendLine("release");
    EXPECT_EQ(readReport(fd.get(), kWait), std::vector<std::uint8_t>{0x00});
}

TEST_P(VirtualBoardOver, UnplugsAndPlugsOnCommand) {
    board_->sendLine("unplug");
    ASSERT_TRUE(board_->waitForLine("unplugged", kWait)) << board_->output();
    EXPECT_TRUE(vmtest::waitForNoHidraw(board::kVendorId, board::kProductId, kWait));
    board_->sendLine("plug");
    // "plugged" is enough here because the wait above has already consumed the "unplugged" line,
    // which would match as well.
    ASSERT_TRUE(board_->waitForLine("plugged", kWait)) << board_->output();
    EXPECT_TRUE(vmtest::waitForHidraw(board::kVendorId, board::kProductId, kWait));
}

TEST_P(VirtualBoardOver, EndsCleanlyOnSigintAndSigterm) {
    // The first round uses the program from SetUp and the second starts its own. Each round resets
    // board_, so TearDown sends no "quit" to a program that has ended.
    for (int number : {SIGTERM, SIGINT}) {
        if (!board_) {
            board_ = std::make_unique<ChildProcess>(boardCommand(GetParam().options));
            ASSERT_TRUE(board_->waitForLine(": plugged", kWait)) << board_->output();
            ASSERT_TRUE(vmtest::waitForHidraw(board::kVendorId, board::kProductId, kWait));
        }
        board_->signal(number);
        // Status 0 shows that the program caught the signal and returned; one killed by it would
        // give no status.
        EXPECT_EQ(board_->waitForExit(kWait), 0) << sigabbrev_np(number) << board_->output();
        board_.reset();
        EXPECT_TRUE(vmtest::waitForNoHidraw(board::kVendorId, board::kProductId, kWait))
            << sigabbrev_np(number);
        EXPECT_TRUE(vmtest::folderEntries(kGadgets).empty()) << sigabbrev_np(number);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, VirtualBoardOver,
                         testing::Values(TransportCase{"uhid", {"--transport", "uhid"}, false},
                                         TransportCase{"gadget", {"--transport", "gadget"}, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// Refusals that only a real system gives: a user without rights on /dev/uhid or configfs.
struct RefusalCase {
    const char* name;
    std::vector<std::string> options;
    const char* message;
};

// Names the case in gtest's messages instead of dumping its bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class VirtualBoardRefused : public testing::TestWithParam<RefusalCase> {};

TEST_P(VirtualBoardRefused, SaysWhatIsMissingAndLeavesNothing) {
    // setpriv replaces itself with the board program, so the exit status and output seen here are
    // the board's own. The groups are cleared as well, or access through a group could hide the
    // refusal. Switching to user 65534 needs a test run with the rights to do so.
    std::vector<std::string> command{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups"};
    for (const auto& word : boardCommand(GetParam().options)) {
        command.push_back(word);
    }
    ChildProcess board(command);
    EXPECT_EQ(board.waitForExit(kWait), 1) << board.output();
    EXPECT_NE(board.output().find(GetParam().message), std::string::npos) << board.output();
    EXPECT_EQ(std::count(board.output().begin(), board.output().end(), '\n'), 1)
        << "one line expected:\n"
        << board.output();
    // Looked up once without waiting, as the program has already ended and should never have made
    // a device.
    EXPECT_TRUE(vmtest::findHidraw(board::kVendorId, board::kProductId).empty());
    EXPECT_TRUE(vmtest::folderEntries(kGadgets).empty());
}

INSTANTIATE_TEST_SUITE_P(
    AsNobody, VirtualBoardRefused,
    testing::Values(RefusalCase{"uhid", {"--transport", "uhid"}, "no permission to open /dev/uhid"},
                    RefusalCase{"gadget", {"--transport", "gadget"}, "no permission to make"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
