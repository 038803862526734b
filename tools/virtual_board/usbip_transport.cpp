#include "tools/virtual_board/usbip_transport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <variant>

#include "tools/virtual_board/board_error.h"
#include "tools/virtual_board/usb_descriptors.h"

namespace vboard {
namespace {

// vhci_hcd's speed number for a high-speed device (the kernel's USB_SPEED_HIGH).
constexpr int kHighSpeed = 3;
// The status of a free port in vhci_hcd's status file (VDEV_ST_NULL).
constexpr int kFreePort = 4;
// The bus and device number the device claims (its devid); the host only echoes it.
constexpr std::uint32_t kDeviceId = (1U << 16) | 2U;

constexpr std::uint8_t kClassInterfaceOut = 0x21;
constexpr std::uint8_t kClassInterfaceIn = 0xA1;
constexpr std::uint8_t kSetReport = 0x09;
constexpr std::uint8_t kGetReport = 0x01;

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

UsbipTransport::UsbipTransport(BoardIdentity identity, std::string vhciDirectory, BoardFault fault)
    : identity_(std::move(identity)), vhciDirectory_(std::move(vhciDirectory)), fault_(fault) {
    if (!std::filesystem::exists(vhciDirectory_ + "/attach")) {
        throw BoardError("no USB/IP virtual host controller at " + vhciDirectory_ +
                         ": load it (sudo modprobe vhci-hcd)");
    }
}

UsbipTransport::~UsbipTransport() {
    try {
        unplug();
    } catch (const BoardError&) {
        // Closing the socket below makes vhci_hcd drop the device as well.
    }
}

void UsbipTransport::plug() {
    if (plugged()) {
        return;
    }
    const int port = freeHighSpeedPort(vhciDirectory_ + "/status");
    if (port < 0) {
        throw BoardError("no free high-speed port on " + vhciDirectory_);
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw BoardError(std::string("socketpair failed: ") + std::strerror(errno));
    }
    hid::UniqueFd ours(ends[0]);
    const hid::UniqueFd kernels(ends[1]);  // the kernel takes its own reference on attach
    writeSysfs(vhciDirectory_ + "/attach",
               std::to_string(port) + " " + std::to_string(kernels.get()) + " " +
                   std::to_string(kDeviceId) + " " + std::to_string(kHighSpeed));
    ::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
    connection_ = std::move(ours);
    port_ = port;
    hostAskedForInput_ = false;
}

void UsbipTransport::unplug() {
    if (!plugged()) {
        return;
    }
    // Detached before the socket closes: once the kernel sees the socket end it frees the port
    // itself, and a detach after that would fail.
    const int port = port_;
    try {
        writeSysfs(vhciDirectory_ + "/detach", std::to_string(port));
    } catch (const BoardError& error) {
        if (error.systemError() != EINVAL) {  // EINVAL: the kernel had dropped it already
            dropConnection();
            throw;
        }
    }
    dropConnection();
}

void UsbipTransport::dropConnection() {
    connection_.reset();
    port_ = -1;
    incoming_.clear();
    heldByFault_.clear();
    inputRequests_.clear();
    heldInput_.reset();
}

bool UsbipTransport::setFault(BoardFault fault) {
    fault_ = fault;
    // A board that recovers answers what it held, as its firmware would once unstuck.
    std::vector<usbip::Submit> held = std::move(heldByFault_);
    heldByFault_.clear();
    std::vector<OutputReport> ignored;
    for (const usbip::Submit& submit : held) {
        if (!answer(submit, ignored)) {
            heldByFault_.push_back(submit);
        }
    }
    for (const OutputReport& report : ignored) {
        events_.push_back("output report of " + std::to_string(report.data.size()) +
                          " bytes taken late");
    }
    return true;
}

std::vector<std::string> UsbipTransport::takeEvents() {
    return std::exchange(events_, {});
}

bool UsbipTransport::sendInput(std::uint8_t reportId, std::span<const std::uint8_t> data) {
    if (!plugged()) {
        return false;
    }
    std::vector<std::uint8_t> report;
    if (identity_.numberedReports) {
        report.push_back(reportId);
    }
    report.insert(report.end(), data.begin(), data.end());
    lastInput_ = report;
    if (inputRequests_.empty()) {
        heldInput_ = std::move(report);  // the endpoint keeps the latest until the host polls
        return true;
    }
    const std::uint32_t seqnum = inputRequests_.front();
    inputRequests_.pop_front();
    reply(usbip::encodeSubmitReply(seqnum, 0, static_cast<std::uint32_t>(report.size()), report));
    return true;
}

std::vector<OutputReport> UsbipTransport::receive() {
    std::vector<OutputReport> reports;
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(connection_.get(), buffer, sizeof buffer);
        if (n == 0) {
            events_.push_back("the host dropped the connection: unplugged");
            dropConnection();
            return reports;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                break;  // all read
            }
            events_.push_back(std::string("the connection failed: ") + std::strerror(errno));
            dropConnection();
            return reports;
        }
        incoming_.insert(incoming_.end(), buffer, buffer + n);
    }
    std::size_t start = 0;
    while (plugged()) {
        std::size_t used = 0;
        const usbip::Message message =
            usbip::decodeMessage(std::span(incoming_).subspan(start), used);
        if (const auto* submit = std::get_if<usbip::Submit>(&message)) {
            if (!answer(*submit, reports)) {
                heldByFault_.push_back(*submit);
            }
        } else if (const auto* unlink = std::get_if<usbip::Unlink>(&message)) {
            answerUnlink(*unlink);
        } else if (const auto* malformed = std::get_if<usbip::Malformed>(&message)) {
            events_.push_back("unplugged after a malformed request: " + malformed->reason);
            unplug();
            return reports;
        } else {
            break;
        }
        start += used;
    }
    if (plugged()) {
        incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return reports;
}

bool UsbipTransport::answer(const usbip::Submit& submit, std::vector<OutputReport>& reports) {
    if (submit.endpoint == 0) {
        return answerControl(submit, reports);
    }
    if (submit.direction == usbip::kDirectionIn) {
        hostAskedForInput_ = true;
        if (heldInput_) {
            replyData(submit, *heldInput_);
            heldInput_.reset();
        } else {
            inputRequests_.push_back(submit.seqnum);
        }
        return true;
    }
    if (fault_ == BoardFault::OutputNeverTaken) {
        return false;
    }
    reports.push_back(OutputReport::fromWire(submit.outData, identity_.numberedReports));
    reply(usbip::encodeSubmitReply(submit.seqnum, 0,
                                   static_cast<std::uint32_t>(submit.outData.size())));
    return true;
}

bool UsbipTransport::answerControl(const usbip::Submit& submit,
                                   std::vector<OutputReport>& reports) {
    const usbip::SetupPacket& setup = submit.setup;
    if (usb::isStringRequest(setup)) {
        if (fault_ == BoardFault::StringsNeverAnswered) {
            events_.push_back("string " + std::to_string(setup.value & 0xFF) +
                              " requested: left unanswered");
            return false;
        }
        if (fault_ == BoardFault::StringsStalled) {
            events_.push_back("string " + std::to_string(setup.value & 0xFF) +
                              " requested: stalled");
            reply(usbip::encodeSubmitReply(submit.seqnum, -EPIPE, 0));
            return true;
        }
    }
    if (const auto descriptor = usb::descriptorFor(identity_, setup)) {
        replyData(submit, *descriptor);
        return true;
    }
    const bool classOut = setup.requestType == kClassInterfaceOut;
    if (classOut && setup.request == kSetReport) {
        if (fault_ == BoardFault::OutputNeverTaken) {
            return false;
        }
        reports.push_back(OutputReport::fromWire(submit.outData, identity_.numberedReports));
    } else if (setup.requestType == kClassInterfaceIn && setup.request == kGetReport) {
        replyData(submit, lastInput_.empty() ? std::vector<std::uint8_t>(identity_.reportLength)
                                             : lastInput_);
        return true;
    } else if (setup.requestType == 0x80 && setup.request == 0x00) {  // GET_STATUS
        replyData(submit, std::vector<std::uint8_t>{0, 0});
        return true;
    } else if (setup.requestType == 0x80 && setup.request == 0x08) {  // GET_CONFIGURATION
        replyData(submit, std::vector<std::uint8_t>{1});
        return true;
    } else if ((setup.requestType & 0x80) != 0 ||
               !(setup.request == 0x09 || setup.request == 0x0B || setup.request == 0x01 ||
                 (classOut && setup.request == 0x0A))) {
        // Not SET_CONFIGURATION, SET_INTERFACE, CLEAR_FEATURE or SET_IDLE: the board stalls.
        reply(usbip::encodeSubmitReply(submit.seqnum, -EPIPE, 0));
        return true;
    }
    reply(usbip::encodeSubmitReply(submit.seqnum, 0,
                                   static_cast<std::uint32_t>(submit.outData.size())));
    return true;
}

void UsbipTransport::answerUnlink(const usbip::Unlink& unlink) {
    const auto held =
        std::find_if(heldByFault_.begin(), heldByFault_.end(),
                     [&](const usbip::Submit& s) { return s.seqnum == unlink.victim; });
    const auto waiting = std::find(inputRequests_.begin(), inputRequests_.end(), unlink.victim);
    bool wasHeld = false;
    if (held != heldByFault_.end()) {
        events_.push_back("the host gave up a held request");
        heldByFault_.erase(held);
        wasHeld = true;
    } else if (waiting != inputRequests_.end()) {
        inputRequests_.erase(waiting);
        wasHeld = true;
    }
    reply(usbip::encodeUnlinkReply(unlink.seqnum, wasHeld ? -ECONNRESET : 0));
}

void UsbipTransport::replyData(const usbip::Submit& submit, std::span<const std::uint8_t> data) {
    // Never more than the host asked for: vhci_hcd drops the device on an overlong answer.
    std::size_t size = std::min<std::size_t>(data.size(), submit.transferLength);
    if (submit.endpoint == 0) {
        size = std::min<std::size_t>(size, submit.setup.length);
    }
    reply(usbip::encodeSubmitReply(submit.seqnum, 0, static_cast<std::uint32_t>(size),
                                   data.first(size)));
}

void UsbipTransport::reply(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (plugged() && sent < bytes.size()) {
        const ssize_t n =
            ::send(connection_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            // The kernel's receiver reads all the time; a full socket clears at once.
            ::usleep(1000);
        } else {
            events_.push_back("the host dropped the connection: unplugged");
            dropConnection();
        }
    }
}

}  // namespace vboard
