// Each hand-written descriptor fixture as a uhid device on the real kernel: the kernel keeps its
// bytes, and an input report of each ID, as long as our report layout computes it, reaches
// hidraw unchanged. A length the kernel's own parser disagrees with would arrive cut, padded or
// not at all.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/descriptor/report_layout.h"
#include "tests/descriptor/descriptor_fixtures.h"
#include "tests/vm/support/hang_guard.h"
#include "tests/vm/support/hidraw_lookup.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/uhid_transport.h"
#include "tools/virtual_board/unique_fd.h"

namespace {

using descriptor_fixtures::Bytes;
using hid::descriptor::ReportKind;
using vboard::UniqueFd;
using vmtest::kWait;

struct FixtureCase {
    const char* name;
    Bytes descriptor;
    std::uint16_t productId;  // one per fixture, so each device is found by its IDs alone
};

void PrintTo(const FixtureCase& c, std::ostream* out) {
    *out << c.name;
}

// Each byte tells which report and which position it came from.
Bytes reportData(std::uint32_t reportId, std::size_t length) {
    Bytes data(length);
    for (std::size_t i = 0; i < length; ++i) {
        data[i] = static_cast<std::uint8_t>(0x10 * (reportId & 0xF) + 1 + i);
    }
    return data;
}

// The hidraw node of the uhid device, once the kernel has bound it; uhid's events are taken
// meanwhile, so a request of the kernel's never waits on us.
std::optional<vmtest::HidrawNode> waitForNode(vboard::UhidTransport& transport,
                                              std::uint16_t productId) {
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < end) {
        transport.receive();
        const auto nodes = vmtest::findHidraw(board::kVendorId, productId);
        if (nodes.size() == 1 && ::access(nodes.front().devicePath.c_str(), F_OK) == 0) {
            return nodes.front();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

Bytes readReport(int fd, std::chrono::milliseconds timeout) {
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) <= 0) {
        return {};
    }
    std::uint8_t buffer[HID_MAX_DESCRIPTOR_SIZE];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    return n > 0 ? Bytes(buffer, buffer + n) : Bytes{};
}

Bytes kernelDescriptor(int fd) {
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0) {
        return {};
    }
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<std::uint32_t>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) {
        return {};
    }
    return Bytes(descriptor.value, descriptor.value + size);
}

class FixtureOverUhid : public testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureOverUhid, InputReportOfTheComputedLengthReachesHidrawUnchanged) {
    const FixtureCase& fixture = GetParam();
    vmtest::HangGuard guard(vmtest::kReleaseLimit, std::string("the fixture ") + fixture.name);
    const auto layout =
        hid::descriptor::layOutReports(hid::descriptor::readItems(fixture.descriptor));

    vboard::BoardIdentity identity;
    identity.productId = fixture.productId;
    identity.name = std::string("zephan fixture ") + fixture.name;
    identity.reportDescriptor = fixture.descriptor;
    identity.numberedReports = layout.numbered;
    vboard::UhidTransport transport(identity, "/dev/uhid", BUS_USB);
    transport.plug();
    const auto node = waitForNode(transport, fixture.productId);
    ASSERT_TRUE(node) << "no hidraw node for the fixture's uhid device";
    const UniqueFd hidraw(::open(node->devicePath.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(hidraw) << node->devicePath;
    EXPECT_EQ(kernelDescriptor(hidraw.get()), fixture.descriptor);

    int inputs = 0;
    for (const auto& report : layout.reports) {
        if (report.kind != ReportKind::Input) {
            continue;
        }
        ++inputs;
        const Bytes data = reportData(report.id, (report.bits + 7) / 8);
        Bytes expected = data;
        if (layout.numbered) {
            expected.insert(expected.begin(), static_cast<std::uint8_t>(report.id));
        }
        ASSERT_EQ(expected.size(), report.bytesWithId());
        ASSERT_TRUE(transport.sendInput(static_cast<std::uint8_t>(report.id), data));
        EXPECT_EQ(readReport(hidraw.get(), kWait), expected) << "input report " << report.id;
    }
    EXPECT_GT(inputs, 0) << "the fixture has no input report to send";
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureOverUhid,
    testing::Values(FixtureCase{"Keyboard", descriptor_fixtures::kKeyboard, 0x7001},
                    FixtureCase{"MouseWithIds", descriptor_fixtures::kMouseWithIds, 0x7002},
                    FixtureCase{"Gamepad", descriptor_fixtures::kGamepad, 0x7003},
                    FixtureCase{"Board", board::reportDescriptor(), 0x7004},
                    FixtureCase{"FeatureDevice", descriptor_fixtures::kFeatureDevice, 0x7005}),
    [](const testing::TestParamInfo<FixtureCase>& info) { return info.param.name; });

}  // namespace
