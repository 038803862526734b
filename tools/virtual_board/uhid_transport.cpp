/*
 * Presents the board to the kernel as a HID device by exchanging uhid_event structures over one
 * non-blocking file descriptor. The constructor opens it, plug creates the device, and unplug or
 * the destructor removes it. Input reports go out through sendInput; everything the kernel sends
 * comes in through receive, which must be called for GET_REPORT and SET_REPORT to be answered and
 * for the open state to stay current. Both directions share the report store, so a GET of an input
 * report returns what sendInput last delivered. Lines about requests gather until takeEvents
 * collects them.
 */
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

// The kind of report uhid asks for; nullopt for a type it does not define.
std::optional<ReportKind> reportKindOf(std::uint8_t uhidType) {
    switch (uhidType) {
        case UHID_FEATURE_REPORT:
            return ReportKind::Feature;
        case UHID_OUTPUT_REPORT:
            return ReportKind::Output;
        case UHID_INPUT_REPORT:
            return ReportKind::Input;
        default:
            return std::nullopt;
    }
}

// `text` into one of uhid's fixed fields, cut where it must be between two characters.
void copyText(char* target, std::size_t capacity, const std::string& text) {
    // One byte is held back for the terminator, so a 64-byte field takes at most 63 bytes of text.
    // The capacity must be at least 1, or the subtraction wraps around.
    const std::string_view fits = hid::utf8Prefix(text, capacity - 1);
    std::memcpy(target, fits.data(), fits.size());
    target[fits.size()] = '\0';
}

}  // namespace

// The members are initialised in the order the class declares them, so identity_ is filled before
// reports_ reads the descriptor from it. The parameter has been moved from by then and must not be
// used instead.
UhidTransport::UhidTransport(BoardIdentity identity, std::string devicePath, std::uint16_t busType)
    : identity_(std::move(identity)),
      devicePath_(std::move(devicePath)),
      busType_(busType),
      reports_(ReportStore::forDescriptor(identity_.reportDescriptor)) {
    // O_NONBLOCK is what lets receive read until nothing is left and then return instead of
    // waiting for the next event.
    fd_.reset(::open(devicePath_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    if (!fd_) {
        throw BoardError(openFailure(devicePath_, errno));
    }
}

// unplug throws when its write fails, and an exception leaving a destructor would end the program,
// so it is caught here.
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
    // rd_data is a fixed array, so the length is checked before the copy below can run past it.
    if (identity_.reportDescriptor.size() > hid::descriptor::kMaxKernelDescriptorBytes) {
        throw BoardError("report descriptor too long for uhid");
    }
    uhid_event event{};
    event.type = UHID_CREATE2;
    auto& create = event.u.create2;
    // Without a name of its own the device is called by manufacturer and product, joined by a
    // space.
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
    // Set only after the kernel took the event: if creation throws, unplug has nothing to destroy
    // and a later plug may try again.
    plugged_ = true;
}

void UhidTransport::unplug() {
    if (!plugged_) {
        return;
    }
    // Both flags are cleared before the write, so the board counts as unplugged even if the write
    // throws, and the destructor does not send a second destroy event.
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
        // With numbered reports, 3 data bytes travel as 4, the ID first; without them the same 3
        // bytes travel alone and reportId is ignored.
        input.data[size++] = reportId;
    }
    if (size + data.size() > sizeof input.data) {
        return false;
    }
    std::copy(data.begin(), data.end(), input.data + size);
    input.size = static_cast<std::uint16_t>(size + data.size());
    const bool taken =
        ::write(fd_.get(), &event, sizeof event) == static_cast<ssize_t>(sizeof event);
    if (taken) {
        // Noted only once the kernel has taken the report, so a GET never returns one that failed
        // to go out. Without numbering the store knows the report by ID 0, whatever the caller
        // passed.
        reports_.noteInput(identity_.numberedReports ? reportId : 0, data);
    }
    return taken;
}

std::vector<std::string> UhidTransport::takeEvents() {
    // The exchange leaves an empty list behind, so each line is handed out once.
    return std::exchange(events_, {});
}

void UhidTransport::reply(const uhid_event& event) {
    // A reply the kernel does not take leaves the host to its own timeout.
    [[maybe_unused]] const ssize_t sent = ::write(fd_.get(), &event, sizeof event);
}

void UhidTransport::answerGetReport(const uhid_get_report_req& request) {
    uhid_event event{};
    event.type = UHID_GET_REPORT_REPLY;
    auto& answer = event.u.get_report_reply;
    // The kernel matches a reply to its waiting request by this number, so it must be copied back
    // unchanged.
    answer.id = request.id;
    const auto kind = reportKindOf(request.rtype);
    const ReportRequestResult result =
        kind ? reports_.get(*kind, request.rnum)
             : ReportRequestResult{true, {}, "get report of unknown type refused"};
    // hidraw hands back what uhid returns as it is: the report-ID byte first, 0 without IDs,
    // as a USB device's answer reaches hidraw.
    if (!result.refused && result.data.size() + 1 <= sizeof answer.data) {
        answer.data[0] = request.rnum;
        std::copy(result.data.begin(), result.data.end(), answer.data + 1);
        answer.size = static_cast<std::uint16_t>(result.data.size() + 1);
    } else {
        // The size stays 0 from the zeroed event, so the host gets an error and no data. This also
        // covers a report that would not fit the answer with its leading byte.
        answer.err = EIO;
    }
    if (!result.line.empty()) {
        events_.push_back(result.line);
    }
    reply(event);
}

std::optional<OutputReport> UhidTransport::answerSetReport(const uhid_set_report_req& request) {
    uhid_event event{};
    event.type = UHID_SET_REPORT_REPLY;
    event.u.set_report_reply.id = request.id;
    const auto kind = reportKindOf(request.rtype);
    // hidraw hands over the whole buffer, report-ID byte (0 without IDs) first.
    const std::size_t size = std::min<std::size_t>(request.size, sizeof request.data);
    // The first byte is dropped only if there is one: 5 bytes give 4 of data, while an empty
    // request stays empty, as subspan(1) on an empty span is undefined.
    const std::span<const std::uint8_t> data =
        std::span<const std::uint8_t>(request.data, size).subspan(size > 0 ? 1 : 0);
    const ReportRequestResult result =
        kind ? reports_.set(*kind, request.rnum, data)
             : ReportRequestResult{true, {}, "set report of unknown type refused"};
    event.u.set_report_reply.err = result.refused ? EIO : 0;
    if (!result.line.empty()) {
        events_.push_back(result.line);
    }
    reply(event);
    // An empty kind also compares unequal to Output, so a request of unknown type ends here after
    // its error reply.
    if (result.refused || kind != ReportKind::Output) {
        return std::nullopt;
    }
    OutputReport report;
    // wireBytes keeps the leading byte that data leaves out. The ID is taken from the request's
    // own field, so it is known even when no bytes came with it.
    report.wireBytes.assign(request.data, request.data + size);
    report.reportId = request.rnum;
    report.data.assign(data.begin(), data.end());
    return report;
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
                // An empty report has no first byte, and front() below needs one.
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
            case UHID_GET_REPORT:
                answerGetReport(event.u.get_report);
                break;
            case UHID_SET_REPORT:
                // An output report sent by SET_REPORT joins the same list as the UHID_OUTPUT ones,
                // in order of arrival, so the caller need not tell them apart.
                if (auto report = answerSetReport(event.u.set_report)) {
                    reports.push_back(std::move(*report));
                }
                break;
            case UHID_OPEN:
                // hostReading returns this flag. It changes only when events are read here or the
                // device is unplugged.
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
