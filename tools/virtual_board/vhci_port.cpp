#include "tools/virtual_board/vhci_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/hid/linux/unique_fd.h"
#include "tools/virtual_board/board_error.h"

namespace vboard {
namespace {

// vhci_hcd's speed number for a high-speed device (the kernel's USB_SPEED_HIGH).
constexpr int kHighSpeed = 3;
// The status of a free port in vhci_hcd's status file (VDEV_ST_NULL).
constexpr int kFreePort = 4;
// The bus and device number the device claims (its devid); the host only echoes it.
constexpr std::uint32_t kDeviceId = (1U << 16) | 2U;

// A free high-speed port from vhci_hcd's status file ("hs  0000 004 ..." lines); -1 for none.
int freeHighSpeedPort(const std::string& statusPath) {
    std::ifstream status(statusPath);
    for (std::string line; std::getline(status, line);) {
        std::istringstream words(line);
        std::string hub;
        int port = -1;
        int state = -1;
        if (words >> hub >> port >> state && hub == "hs" && state == kFreePort) {
            return port;
        }
    }
    return -1;
}

void writeSysfs(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const hid::UniqueFd file(fd);
    if (!file || ::write(file.get(), text.data(), text.size()) < 0) {
        throw BoardError("cannot write '" + text + "' to " + path + ": " + std::strerror(errno),
                         errno);
    }
}

}  // namespace

VhciPort::VhciPort(std::string vhciDirectory) : directory_(std::move(vhciDirectory)) {
    if (!std::filesystem::exists(directory_ + "/attach")) {
        throw BoardError("no USB/IP virtual host controller at " + directory_ +
                         ": load it (sudo modprobe vhci-hcd)");
    }
}

VhciPort::~VhciPort() {
    try {
        detach();
    } catch (const BoardError&) {
        // The socket's end makes vhci_hcd drop the device as well.
    }
}

void VhciPort::attach(int kernelsSocket) {
    const int port = freeHighSpeedPort(directory_ + "/status");
    if (port < 0) {
        throw BoardError("no free high-speed port on " + directory_);
    }
    writeSysfs(directory_ + "/attach", std::to_string(port) + " " + std::to_string(kernelsSocket) +
                                           " " + std::to_string(kDeviceId) + " " +
                                           std::to_string(kHighSpeed));
    port_ = port;
}

void VhciPort::detach() {
    if (!attached()) {
        return;
    }
    const int port = std::exchange(port_, -1);
    try {
        writeSysfs(directory_ + "/detach", std::to_string(port));
    } catch (const BoardError& error) {
        if (error.systemError() != EINVAL) {  // EINVAL: the kernel had dropped it already
            throw;
        }
    }
}

}  // namespace vboard
