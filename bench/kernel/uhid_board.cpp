/*
 * Sets up a virtual board through uhid, finds the hidraw node the kernel gives it and sends it
 * timestamped input reports. Construction plugs the board; waitForNode then polls sysfs until the
 * node can be opened, draining uhid events on each pass, after which send can feed a watcher on
 * that node.
 */
#include "bench/kernel/uhid_board.h"

#include <linux/input.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/kernel/change_line.h"
#include "tools/virtual_board/board_identity.h"

namespace kbench {
namespace {

// How the kernel names the board's HID device in its uevent (bus USB, then the IDs).
std::string hidIdLine(const vboard::BoardIdentity& identity) {
    char line[64];
    // The result is 29 characters, such as HID_ID=0003:000004CC:00001235 for IDs 04cc and 1235,
    // and must match a uevent line exactly.
    std::snprintf(line, sizeof line, "HID_ID=%04X:%08X:%08X", BUS_USB, identity.vendorId,
                  identity.productId);
    return line;
}

std::string findNode(const std::string& wanted) {
    std::error_code error;
    // With the error_code overload, a directory that cannot be opened yields no entries, so the
    // result is empty.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", error)) {
        std::ifstream uevent(entry.path() / "device" / "uevent");
        for (std::string line; std::getline(uevent, line);) {
            if (line == wanted) {
                return "/dev/" + entry.path().filename().string();
            }
        }
    }
    return {};
}

}  // namespace

UhidBoard::UhidBoard() : transport_(vboard::dorlitBoard(), "/dev/uhid", BUS_USB) {
    transport_.plug();
}

std::string UhidBoard::waitForNode(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string wanted = hidIdLine(vboard::dorlitBoard());
    do {
        drain();
        const std::string node = findNode(wanted);
        // The node can appear before its permissions are set, so waiting continues until it is
        // readable and writable.
        if (!node.empty() && ::access(node.c_str(), R_OK | W_OK) == 0) {
            return node;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

std::int64_t UhidBoard::send(std::uint8_t int1) {
    // Stamped before the send so that the measured delay includes the uhid write.
    const std::int64_t sentAt = monotonicNanoseconds();
    const std::uint8_t data[1] = {int1};
    return transport_.sendInput(0, data) ? sentAt : -1;
}

void UhidBoard::drain() {
    static_cast<void>(transport_.receive());
}

}  // namespace kbench
