// Each hand-written descriptor fixture as a uhid device on the real kernel: the kernel keeps its
// bytes, its own parser lays the reports' fields out where ours does (debugfs shows its parse),
// and an input report of each ID, as long as our layout computes it, reaches hidraw unchanged
// (hidraw passes any length on, so the lengths are proven by the kernel's layout).
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/descriptor/report_layout.h"
#include "platform/hid/linux/unique_fd.h"
#include "tests/descriptor/descriptor_fixtures.h"
#include "tests/vm/support/hang_guard.h"
#include "tests/vm/support/hidraw_lookup.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/uhid_transport.h"

namespace {

using descriptor_fixtures::Bytes;
using hid::UniqueFd;
using hid::descriptor::ReportKind;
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

// Each report ("INPUT", "FEATURE(2)") and the offset, size and count of its fields.
using FieldPlaces = std::map<std::string, std::vector<std::array<std::uint64_t, 3>>>;

std::string reportKey(ReportKind kind, std::uint32_t id) {
    static constexpr const char* kNames[] = {"INPUT", "OUTPUT", "FEATURE"};
    const std::string name = kNames[static_cast<int>(kind)];
    return id != 0 ? name + "(" + std::to_string(id) + ")" : name;
}

// Our layout as the kernel keeps it: fields without a usage (padding) only move the next ones.
FieldPlaces ourPlaces(const hid::descriptor::ReportLayout& layout) {
    FieldPlaces places;
    for (const auto& report : layout.reports) {
        auto& fields = places[reportKey(report.kind, report.id)];
        for (const auto& field : report.fields) {
            if (!field.usages.empty() || field.usageRange) {
                fields.push_back({field.bitOffset, field.size, field.count});
            }
        }
    }
    return places;
}

// The kernel's parse of the device's descriptor, from debugfs's dump of the HID device.
std::optional<FieldPlaces> kernelPlaces(const std::string& hidDevice) {
    constexpr const char* kDebugfs = "/sys/kernel/debug";
    if (!std::filesystem::exists(std::string(kDebugfs) + "/hid")) {
        ::mount("debugfs", kDebugfs, "debugfs", 0, nullptr);
    }
    std::ifstream dump(std::string(kDebugfs) + "/hid/" + hidDevice + "/rdesc");
    if (!dump) {
        return std::nullopt;
    }
    const std::regex reportLine(R"(^\s*((INPUT|OUTPUT|FEATURE)(\(\d+\))?)\[)");
    const std::regex numberLine(R"(^\s*Report (Offset|Size|Count)\((\d+)\))");
    FieldPlaces places;
    std::vector<std::array<std::uint64_t, 3>>* fields = nullptr;
    for (std::string line; std::getline(dump, line);) {
        std::smatch found;
        if (std::regex_search(line, found, reportLine)) {
            fields = &places[found[1]];
        } else if (fields != nullptr && line.find("Field(") != std::string::npos) {
            fields->push_back({0, 0, 0});
        } else if (fields != nullptr && !fields->empty() &&
                   std::regex_search(line, found, numberLine)) {
            const std::size_t at = found[1] == "Offset" ? 0 : found[1] == "Size" ? 1 : 2;
            fields->back()[at] = std::stoull(found[2]);
        }
    }
    return places;
}

class FixtureOverUhid : public testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureOverUhid, KernelPlacesTheFieldsAsWeDoAndReportsPassUnchanged) {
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
    const auto kernel =
        kernelPlaces(std::filesystem::path(node->sysfsPath).parent_path().parent_path().filename());
    ASSERT_TRUE(kernel) << "debugfs shows no parse of " << node->sysfsPath;
    EXPECT_EQ(*kernel, ourPlaces(layout)) << "the kernel's field places differ from ours";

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
    [](const testing::TestParamInfo<FixtureCase>& tested) { return tested.param.name; });

}  // namespace
