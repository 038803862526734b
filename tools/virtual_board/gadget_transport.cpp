/*
 * Presents a board identity as a USB HID gadget: it writes a configfs tree, binds that to a device
 * controller and exchanges reports through the function's character device. The constructor checks
 * what the system offers and builds the tree unbound. plug() then binds it and opens the device;
 * unplug() closes and unbinds, and both do nothing when already in that state. Input reports go
 * out by non-blocking writes, whose acceptance hostReading() combines with the descriptor's
 * writability to tell whether a host is reading.
 */
#include "tools/virtual_board/gadget_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "platform/hid/text/hex_text.h"
#include "platform/hid/text/unicode_text.h"
#include "tools/virtual_board/board_error.h"

namespace vboard {
namespace {

namespace fs = std::filesystem;

constexpr long kConfigfsMagic = 0x62656570;

// Directory order is unspecified, so the names are sorted to make the default stable: of
// dummy_udc.1 and dummy_udc.0 an empty `wanted` gets dummy_udc.0. A class folder that cannot be
// opened leaves the list empty and ends in the same error as no controller.
std::string pickUdc(const std::string& udcClass, const std::string& wanted) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(udcClass, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        throw BoardError(
            "no USB device controller (UDC) in " + udcClass +
            ": load dummy_hcd for a software one (sudo modprobe dummy_hcd) or run on a "
            "board with a USB device port");
    }
    if (wanted.empty()) {
        return names.front();
    }
    if (std::find(names.begin(), names.end(), wanted) == names.end()) {
        throw BoardError("no USB device controller named " + wanted + " in " + udcClass);
    }
    return wanted;
}

void requireGadgetSupport(const std::string& configfs) {
    struct statfs info {};
    // The type check keeps a plain folder at this path from passing for a mounted configfs.
    if (::statfs(configfs.c_str(), &info) != 0 || info.f_type != kConfigfsMagic) {
        throw BoardError("configfs is not mounted at " + configfs +
                         ": sudo mount -t configfs none " + configfs);
    }
    if (!fs::is_directory(configfs + "/usb_gadget")) {
        throw BoardError("no usb_gadget folder in " + configfs +
                         ": load the USB gadget support (sudo modprobe libcomposite usb_f_hid)");
    }
}

}  // namespace

GadgetTransport::GadgetTransport(BoardIdentity identity, std::string udcName, GadgetPaths paths)
    : identity_(std::move(identity)), paths_(std::move(paths)) {
    udcName_ = pickUdc(paths_.udcClass, udcName);
    requireGadgetSupport(paths_.configfs);
    // The process ID keeps boards that run side by side apart: process 4321 makes dorlit-4321.
    gadgetDir_ = paths_.configfs + "/usb_gadget/dorlit-" + std::to_string(::getpid());
    functionDir_ = gadgetDir_ + "/functions/hid.board";
    // If this throws, the destructor's body does not run, but tree_ is already a complete member
    // and is still destroyed.
    build();
}

GadgetTransport::~GadgetTransport() {
    // An exception must not leave a destructor. functionFd_ is declared after tree_, so it is
    // closed before the tree goes in any case.
    try {
        unplug();
    } catch (const BoardError&) {
        // The tree's removal below unbinds as well, as far as the kernel lets it.
    }
}

// Parents come before children, and the function is linked into the configuration last, because
// the kernel refuses changes to its attributes once it is linked.
void GadgetTransport::build() {
    const auto write = &ConfigfsTree::writeAttribute;
    tree_.makeFolder(gadgetDir_);
    write(gadgetDir_ + "/idVendor", hid::hexNumber(identity_.vendorId, 4, hid::HexCase::Lower));
    write(gadgetDir_ + "/idProduct", hid::hexNumber(identity_.productId, 4, hid::HexCase::Lower));
    write(gadgetDir_ + "/bcdDevice", hid::hexNumber(identity_.version, 4, hid::HexCase::Lower));
    write(gadgetDir_ + "/bcdUSB", "0x0200");

    const std::string strings = gadgetDir_ + "/strings/0x409";
    tree_.makeFolder(strings);
    // configfs refuses a string over 126 bytes (USB_MAX_STRING_LEN) and so the whole gadget.
    constexpr std::size_t kLongestString = 126;
    for (const auto& [name, text] : {std::pair{"/manufacturer", &identity_.manufacturer},
                                     std::pair{"/product", &identity_.product},
                                     std::pair{"/serialnumber", &identity_.serialNumber}}) {
        write(strings + name, hid::utf8Prefix(*text, kLongestString));
    }

    const std::string config = gadgetDir_ + "/configs/c.1";
    tree_.makeFolder(config);
    write(config + "/MaxPower", "100");

    try {
        tree_.makeFolder(functionDir_);
    } catch (const BoardError& error) {
        // Making a folder under functions/ asks the kernel for that function type; these two
        // errors mean it has none, while others pass on unchanged.
        if (error.systemError() == ENOENT || error.systemError() == ENODEV) {
            throw BoardError("the USB HID gadget function is missing: sudo modprobe usb_f_hid");
        }
        throw;
    }
    // Protocol and subclass 0 claim no boot keyboard or mouse, so the host goes by the report
    // descriptor alone.
    write(functionDir_ + "/protocol", "0");
    write(functionDir_ + "/subclass", "0");
    write(functionDir_ + "/report_length", std::to_string(identity_.reportLength));
    const auto& descriptor = identity_.reportDescriptor;
    // The descriptor is binary: the view carries its size, so a zero byte inside does not cut it
    // short.
    write(functionDir_ + "/report_desc",
          std::string_view(reinterpret_cast<const char*>(descriptor.data()), descriptor.size()));
    tree_.makeLink(functionDir_, config + "/hid.board");
}

// Goes from device numbers to node: "236:0" leads to /sys/dev/char/236:0/uevent, whose line
// DEVNAME=hidg0 gives /dev/hidg0.
hid::UniqueFd GadgetTransport::openFunctionDevice() const {
    // The function's "dev" attribute names its character device; its node name comes from sysfs.
    const std::string numbers = ConfigfsTree::readAttribute(functionDir_ + "/dev");
    std::string name;
    std::ifstream uevent(paths_.charDevices + "/" + numbers + "/uevent");
    for (std::string line; std::getline(uevent, line);) {
        if (line.rfind("DEVNAME=", 0) == 0) {
            name = line.substr(8);
        }
    }
    if (name.empty()) {
        throw BoardError("cannot find the device node of the HID function " + numbers);
    }
    const std::string node = paths_.devices + "/" + name;
    // devtmpfs makes the node as the function binds; give a slow system a moment.
    for (int attempt = 0; attempt < 100; ++attempt) {
        hid::UniqueFd fd(::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
        // Only a node that does not exist yet is worth another try, for about two seconds in all
        // (100 times 20 ms); other errors end the wait at once.
        if (fd || errno != ENOENT) {
            if (!fd) {
                throw BoardError("cannot open " + node + ": " + std::strerror(errno));
            }
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw BoardError(node + " did not appear");
}

void GadgetTransport::plug() {
    if (plugged_) {
        return;
    }
    try {
        ConfigfsTree::writeAttribute(gadgetDir_ + "/UDC", udcName_);
    } catch (const BoardError& error) {
        if (error.systemError() == EBUSY) {
            throw BoardError("USB device controller " + udcName_ +
                             " is in use by another gadget: unbind that one or pick another with "
                             "--udc");
        }
        throw;
    }
    // Set before the device is opened: if that throws, a later unplug() or the destructor still
    // unbinds the gadget.
    plugged_ = true;
    // What an earlier connection showed about the host does not count for this one.
    sentSincePlug_ = false;
    hostTookInput_ = false;
    functionFd_ = openFunctionDevice();
}

void GadgetTransport::unplug() {
    if (!plugged_) {
        return;
    }
    plugged_ = false;
    functionFd_.reset();
    // A bare newline is an empty controller name, which unbinds the gadget.
    ConfigfsTree::writeAttribute(gadgetDir_ + "/UDC", "\n");
}

bool GadgetTransport::sendInput(std::uint8_t reportId, std::span<const std::uint8_t> data) {
    if (!functionFd_) {
        return false;
    }
    std::vector<std::uint8_t> report;
    // With numbered reports the ID leads on the wire: ID 2 with data 10 20 goes out as 02 10 20.
    // Otherwise `reportId` is ignored.
    if (identity_.numberedReports) {
        report.push_back(reportId);
    }
    report.insert(report.end(), data.begin(), data.end());
    // Non-blocking: while the host does not poll the endpoint the function takes one report
    // and refuses more instead of stalling the board.
    const bool taken = ::write(functionFd_.get(), report.data(), report.size()) ==
                       static_cast<ssize_t>(report.size());
    sentSincePlug_ = sentSincePlug_ || taken;
    return taken;
}

bool GadgetTransport::hostReading() {
    // Once true, the answer stays until the next plug(). Before a report was taken, writability
    // proves nothing, since a function holding no report is writable without a host.
    if (hostTookInput_ || !functionFd_ || !sentSincePlug_) {
        return hostTookInput_;
    }
    // The function is writable again once the host has read the report it held.
    pollfd room{functionFd_.get(), POLLOUT, 0};
    hostTookInput_ = ::poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0;
    return hostTookInput_;
}

bool GadgetTransport::setFault(BoardFault fault) {
    if (fault != BoardFault::Good && fault != BoardFault::OutputNeverTaken) {
        return false;
    }
    // With this false pollFd() gives -1, which poll() skips, so output reports stay unread in the
    // function.
    outputTaken_ = fault == BoardFault::Good;
    return true;
}

short GadgetTransport::inputRoomEvents() const {
    return POLLOUT;
}

std::vector<OutputReport> GadgetTransport::receive() {
    std::vector<OutputReport> reports;
    std::uint8_t buffer[512];
    for (;;) {
        // Reads until nothing is left; the descriptor is non-blocking, so an empty queue ends the
        // loop rather than stalling it.
        const ssize_t n = ::read(functionFd_.get(), buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        reports.push_back(OutputReport::fromWire(std::span(buffer, static_cast<std::size_t>(n)),
                                                 identity_.numberedReports));
    }
    return reports;
}

}  // namespace vboard
