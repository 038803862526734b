#include "tools/virtual_board/uhid_transport.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/hid/descriptor/descriptor_limits.h"
#include "platform/hid/text/unicode_text.h"
#include "tools/virtual_board/board_error.h"

namespace vboard {
namespace {

// The descriptor travels in uhid's fixed buffer, which the named limit must match.
static_assert(hid::descriptor::kMaxKernelDescriptorBytes == HID_MAX_DESCRIPTOR_SIZE);

std::string openFailure(const std::string& path, int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return path + " not found: load the uhid kernel module (sudo modprobe uhid)";
        case EACCES:
        case EPERM:
            return "no permission to open " + path +
                   ": run as root (sudo) or give your user read and write access to it";
        default:
            return "cannot open " + path + ": " + std::strerror(error);
    }
}

// `text` into one of uhid's fixed fields, cut where it must be between two characters.
void copyText(char* target, std::size_t capacity, const std::string& text) {
    const std::string_view fits = hid::utf8Prefix(text, capacity - 1);
    std::memcpy(target, fits.data(), fits.size());
    target[fits.size()] = '\0';
}

}  // namespace

UhidTransport::UhidTransport(BoardIdentity identity, std::string devicePath, std::uint16_t busType)
    : identity_(std::move(identity)), devicePath_(std::move(devicePath)), busType_(busType) {
    fd_.reset(::open(devicePath_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    if (!fd_) {
        throw BoardError(openFailure(devicePath_, errno));
    }
}

UhidTransport::~UhidTransport() {
    try {
        unplug();
    } catch (const BoardError&) {
        // Closing the descriptor destroys the device as well.
    }
}

static void writeEvent(int fd, const uhid_event& event, const char* what) {
    if (::write(fd, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) {
        throw BoardError(std::string("uhid refused ") + what + ": " + std::strerror(errno));
    }
}

void UhidTransport::plug() {
    if (plugged_) {
        return;
    }
    if (identity_.reportDescriptor.size() > hid::descriptor::kMaxKernelDescriptorBytes) {
        throw BoardError("report descriptor too long for uhid");
    }
    uhid_event event{};
    event.type = UHID_CREATE2;
    auto& create = event.u.create2;
    copyText(
        reinterpret_cast<char*>(create.name), sizeof create.name,
        identity_.name.empty() ? identity_.manufacturer + " " + identity_.product : identity_.name);
    copyText(reinterpret_cast<char*>(create.phys), sizeof create.phys,
             identity_.physicalPath.empty() ? "dorlit-virtual-board" : identity_.physicalPath);
    copyText(reinterpret_cast<char*>(create.uniq), sizeof create.uniq, identity_.serialNumber);
    create.rd_size = static_cast<std::uint16_t>(identity_.reportDescriptor.size());
    std::copy(identity_.reportDescriptor.begin(), identity_.reportDescriptor.end(), create.rd_data);
    create.bus = busType_;
    create.vendor = identity_.vendorId;
    create.product = identity_.productId;
    create.version = identity_.version;
    writeEvent(fd_.get(), event, "to create the device");
    plugged_ = true;
}

void UhidTransport::unplug() {
    if (!plugged_) {
        return;
    }
    plugged_ = false;
    opened_ = false;
    uhid_event event{};
    event.type = UHID_DESTROY;
    writeEvent(fd_.get(), event, "to destroy the device");
}

bool UhidTransport::sendInput(std::uint8_t reportId, std::span<const std::uint8_t> data) {
    if (!plugged_) {
        return false;
    }
    uhid_event event{};
    event.type = UHID_INPUT2;
    auto& input = event.u.input2;
    std::size_t size = 0;
    if (identity_.numberedReports) {
        input.data[size++] = reportId;
    }
    if (size + data.size() > sizeof input.data) {
        return false;
    }
    std::copy(data.begin(), data.end(), input.data + size);
    input.size = static_cast<std::uint16_t>(size + data.size());
    return ::write(fd_.get(), &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

std::vector<OutputReport> UhidTransport::receive() {
    std::vector<OutputReport> reports;
    for (;;) {
        uhid_event event{};
        const ssize_t n = ::read(fd_.get(), &event, sizeof event);
        if (n <= 0) {
            break;  // EAGAIN: everything the kernel had is handled
        }
        switch (event.type) {
            case UHID_OUTPUT: {
                const auto& output = event.u.output;
                if (output.rtype != UHID_OUTPUT_REPORT || output.size == 0) {
                    break;
                }
                // hidraw hands uhid the whole buffer, report-ID byte (0 without IDs) first.
                OutputReport report;
                report.wireBytes.assign(output.data, output.data + output.size);
                report.reportId = report.wireBytes.front();
                report.data.assign(report.wireBytes.begin() + 1, report.wireBytes.end());
                reports.push_back(std::move(report));
                break;
            }
            case UHID_GET_REPORT: {
                // The board has no feature reports; answer so the host does not wait.
                uhid_event reply{};
                reply.type = UHID_GET_REPORT_REPLY;
                reply.u.get_report_reply.id = event.u.get_report.id;
                reply.u.get_report_reply.err = EIO;
                // A reply the kernel does not take leaves the host to its own timeout.
                [[maybe_unused]] const ssize_t sent = ::write(fd_.get(), &reply, sizeof reply);
                break;
            }
            case UHID_SET_REPORT: {
                uhid_event reply{};
                reply.type = UHID_SET_REPORT_REPLY;
                reply.u.set_report_reply.id = event.u.set_report.id;
                reply.u.set_report_reply.err = EIO;
                // A reply the kernel does not take leaves the host to its own timeout.
                [[maybe_unused]] const ssize_t sent = ::write(fd_.get(), &reply, sizeof reply);
                break;
            }
            case UHID_OPEN:
                opened_ = true;
                break;
            case UHID_CLOSE:
                opened_ = false;
                break;
            default:
                break;  // start, stop: nothing for the board to do
        }
    }
    return reports;
}

}  // namespace vboard
