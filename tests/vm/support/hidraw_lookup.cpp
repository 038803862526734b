/*
 * Finds hidraw nodes by scanning /sys/class/hidraw and comparing the HID_ID line in each device's
 * uevent with the wanted IDs. The two wait functions repeat that scan every 20 ms until the result
 * suits them or the deadline passes. Nothing is kept between scans, so nodes that come and go are
 * noticed.
 */
#include "tests/vm/support/hidraw_lookup.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vmtest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Pads each ID to eight upper-case hex digits: 0x046D and 0xC077 give ":0000046D:0000C077", 18
// characters.
std::string hidId(std::uint16_t vendorId, std::uint16_t productId) {
    char text[32];
    std::snprintf(text, sizeof text, ":%08X:%08X", vendorId, productId);
    return text;
}

}  // namespace

std::vector<HidrawNode> findHidraw(std::uint16_t vendorId, std::uint16_t productId) {
    std::vector<HidrawNode> nodes;
    const std::string wanted = hidId(vendorId, productId);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/sys/class/hidraw", error)) {
        std::ifstream uevent(entry.path() / "device" / "uevent");
        bool matches = false;
        // A matching line has 7 + 4 + 18 = 29 characters. The comparison starts at 11, behind
        // "HID_ID=" and the four bus digits, so the bus does not matter. An unreadable uevent
        // yields no lines and no match.
        for (std::string line; std::getline(uevent, line);) {
            // HID_ID=BBBB:VVVVVVVV:PPPPPPPP
            if (line.rfind("HID_ID=", 0) == 0 && line.size() == 7 + 4 + wanted.size() &&
                line.compare(11, wanted.size(), wanted) == 0) {
                matches = true;
            }
        }
        if (!matches) {
            continue;
        }
        HidrawNode node;
        node.devicePath = "/dev/" + entry.path().filename().string();
        // On failure this gives an empty path, the climb below does not start and onUsb stays
        // false.
        node.sysfsPath = fs::canonical(entry.path(), error).string();
        for (fs::path up = node.sysfsPath; up.has_relative_path(); up = up.parent_path()) {
            if (fs::exists(up / "idVendor") && fs::exists(up / "busnum")) {
                node.onUsb = true;
                break;
            }
        }
        nodes.push_back(node);
    }
    return nodes;
}

std::optional<HidrawNode> waitForHidraw(std::uint16_t vendorId, std::uint16_t productId,
                                        std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The scan comes before the deadline check, so even a zero timeout looks once.
    do {
        const auto nodes = findHidraw(vendorId, productId);
        // The sysfs entry can appear before its /dev node, hence the extra check. F_OK tests
        // existence only, not permission to open.
        if (nodes.size() == 1 && ::access(nodes.front().devicePath.c_str(), F_OK) == 0) {
            return nodes.front();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return std::nullopt;
}

bool waitForNoHidraw(std::uint16_t vendorId, std::uint16_t productId,
                     std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
        if (findHidraw(vendorId, productId).empty()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return false;
}

std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(path, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

}  // namespace vmtest
