#include "platform/hid/linux/hidraw_channel.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace hid::hidraw {
namespace {

// hidraw hands out reports of up to this size (the kernel's HID buffer), ID byte included.
constexpr std::size_t kLargestReport = descriptor::kMaxReportDataBytes + 1;

constexpr unsigned kKernelTextBytes = 256;

// One of hidraw's text requests: the kernel cuts the text to the buffer and need not end it
// with a NUL then.
bool readKernelText(int fd, unsigned long request, std::string& out) {
    char text[kKernelTextBytes] = {};
    if (::ioctl(fd, request, text) < 0) {
        return false;
    }
    out.assign(text, strnlen(text, sizeof text));
    return true;
}

int pollTimeout(std::chrono::steady_clock::duration left) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, INT_MAX));
}

}  // namespace

std::unique_ptr<HidrawChannel> HidrawChannel::make(UniqueFd device,
                                                   std::optional<DeviceAttributes> attributes,
                                                   std::optional<descriptor::ReportFraming> layout,
                                                   std::unique_ptr<StringSource> strings,
                                                   std::vector<std::uint8_t> descriptor) {
    return makeChannel(std::move(device), attributes, layout, false, std::move(strings),
                       std::move(descriptor));
}

std::unique_ptr<HidrawChannel> HidrawChannel::makeFramedByDescriptor(
    UniqueFd device, std::optional<DeviceAttributes> attributes,
    std::unique_ptr<StringSource> strings, std::vector<std::uint8_t> descriptor) {
    return makeChannel(std::move(device), attributes, std::nullopt, true, std::move(strings),
                       std::move(descriptor));
}

std::unique_ptr<HidrawChannel> HidrawChannel::makeChannel(
    UniqueFd device, std::optional<DeviceAttributes> attributes,
    std::optional<descriptor::ReportFraming> layout, bool framedByDescriptor,
    std::unique_ptr<StringSource> strings, std::vector<std::uint8_t> descriptor) {
    UniqueFd wakeEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeEvent.valid()) {
        return nullptr;
    }
    // Reads never block: the channel waits in poll(), where a wake can end the wait, and a
    // read tried before that wait must come back at once when nothing is queued.
    if (device.valid()) {
        const int flags = ::fcntl(device.get(), F_GETFL);
        if (flags < 0 || ::fcntl(device.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
            return nullptr;
        }
    }
    return std::unique_ptr<HidrawChannel>(
        new HidrawChannel(std::move(device), std::move(wakeEvent), attributes, layout,
                          framedByDescriptor, std::move(strings), std::move(descriptor)));
}

HidrawChannel::HidrawChannel(UniqueFd device, UniqueFd wakeEvent,
                             std::optional<DeviceAttributes> attributes,
                             std::optional<descriptor::ReportFraming> layout,
                             bool framedByDescriptor, std::unique_ptr<StringSource> strings,
                             std::vector<std::uint8_t> descriptor)
    : device_(std::move(device)),
      wakeEvent_(std::move(wakeEvent)),
      attributes_(attributes),
      layout_(layout),
      framedByDescriptor_(framedByDescriptor),
      strings_(std::move(strings)),
      descriptor_(std::move(descriptor)) {
    if (device_.valid()) {
        scratch_.resize(kLargestReport);
    }
}

bool HidrawChannel::readAttributes(DeviceAttributes& out) {
    if (!attributes_) {
        return false;
    }
    out = *attributes_;
    return true;
}

const std::optional<descriptor::ReportFraming>& HidrawChannel::framing() {
    std::call_once(framed_, [this] {
        if (framedByDescriptor_ && !descriptor_.empty()) {
            layout_ = descriptor::kernelReportFraming(descriptor_);
        }
    });
    return layout_;
}

bool HidrawChannel::readCaps(DeviceCaps& out) {
    const auto& layout = framing();
    if (!layout) {
        return false;
    }
    out = layout->caps;
    return true;
}

void HidrawChannel::wake() {
    // Set before the event, so a read that sees no pending wake has none to miss.
    wakePending_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    // Only fails when the counter is about to overflow, and then a wake is pending anyway.
    [[maybe_unused]] const ssize_t n = ::write(wakeEvent_.get(), &one, sizeof one);
}

bool HidrawChannel::takeWake() {
    // Cleared before the event is taken: a wake that comes meanwhile sets it again.
    wakePending_.store(false, std::memory_order_relaxed);
    std::uint64_t count = 0;
    return ::read(wakeEvent_.get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

HidrawChannel::WaitOutcome HidrawChannel::waitForReport(std::chrono::milliseconds slice,
                                                        int& error) {
    const auto deadline = std::chrono::steady_clock::now() + slice;
    // poll() skips a negative fd, so a gone device leaves only the stop event to wait for.
    pollfd fds[2] = {{wakeEvent_.get(), POLLIN, 0}, {gone_ ? -1 : device_.get(), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, pollTimeout(deadline - std::chrono::steady_clock::now()));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return WaitOutcome::Error;
        }
        if (ready == 0) {
            return WaitOutcome::TimedOut;
        }
        // A stop comes first, even with a report waiting: the owner wants the thread back.
        if ((fds[0].revents & POLLIN) && takeWake()) {
            return WaitOutcome::Woken;
        }
        if (fds[1].revents & POLLIN) {
            return WaitOutcome::Readable;
        }
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return WaitOutcome::HungUp;
        }
    }
}

ReadResult HidrawChannel::readReport(std::span<std::uint8_t> buffer,
                                     std::chrono::milliseconds slice) {
    if (!device_.valid()) {
        if (takeWake()) {
            return {ReadStatus::Woken, 0, 0};
        }
        return {ReadStatus::Failed, 0, static_cast<std::uint32_t>(EBADF)};
    }

    // The next report of a burst is often queued already: take it without the wait. A pending
    // wake still comes first, as in the wait.
    const bool queueFoundEmpty = std::exchange(queueFoundEmpty_, false);
    if (!gone_ && !queueFoundEmpty && !wakePending_.load(std::memory_order_acquire)) {
        if (const auto taken = takeReport(buffer)) {
            return *taken;
        }
    }

    int error = 0;
    const WaitOutcome outcome = waitForReport(slice, error);
    switch (outcome) {
        case WaitOutcome::Woken:
            return {ReadStatus::Woken, 0, 0};
        case WaitOutcome::TimedOut:
            return gone_ ? ReadResult{ReadStatus::Failed, 0, static_cast<std::uint32_t>(ENODEV)}
                         : ReadResult{ReadStatus::TimedOut, 0, 0};
        case WaitOutcome::Error:
            return {ReadStatus::Failed, 0, static_cast<std::uint32_t>(error)};
        case WaitOutcome::HungUp:
            gone_ = true;
            return {ReadStatus::Failed, 0, static_cast<std::uint32_t>(ENODEV)};
        case WaitOutcome::Readable:
            break;
    }
    // Readable, yet nothing came: as a slice without a report.
    return takeReport(buffer).value_or(ReadResult{ReadStatus::TimedOut, 0, 0});
}

ReadResult HidrawChannel::takeQueuedReport(std::span<std::uint8_t> buffer) {
    if (!device_.valid()) {
        return {ReadStatus::Failed, 0, static_cast<std::uint32_t>(EBADF)};
    }
    // A gone device's failure was told already; readReport paces the next one.
    if (gone_) {
        return {ReadStatus::TimedOut, 0, 0};
    }
    if (wakePending_.load(std::memory_order_acquire)) {
        return {ReadStatus::Woken, 0, 0};
    }
    if (auto taken = takeReport(buffer)) {
        return *taken;
    }
    queueFoundEmpty_ = true;
    return {ReadStatus::TimedOut, 0, 0};
}

std::optional<ReadResult> HidrawChannel::takeReport(std::span<std::uint8_t> buffer) {
    ssize_t received = 0;
    do {
        received = ::read(device_.get(), scratch_.data(), scratch_.size());
    } while (received < 0 && errno == EINTR);
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return std::nullopt;
    }
    if (received <= 0) {
        // hidraw sends no empty reports; 0 is the end of the stream, EIO/ENODEV a gone device.
        gone_ = true;
        return ReadResult{ReadStatus::Failed, 0,
                          static_cast<std::uint32_t>(received == 0 ? ENODEV : errno)};
    }
    return copyReport(buffer, static_cast<std::size_t>(received));
}

ReadResult HidrawChannel::copyReport(std::span<std::uint8_t> buffer, std::size_t received) {
    const std::span<const std::uint8_t> report(scratch_.data(), received);
    std::size_t bytes = 0;
    if (const auto& layout = framing(); layout && layout->numberedReports) {
        bytes = std::min(report.size(), buffer.size());
        std::copy_n(report.begin(), bytes, buffer.begin());
    } else if (!buffer.empty()) {
        // hidraw leaves out the ID byte of unnumbered reports; callers always get one.
        buffer[0] = 0x00;
        const std::size_t data = std::min(report.size(), buffer.size() - 1);
        std::copy_n(report.begin(), data, buffer.begin() + 1);
        bytes = data + 1;
    }
    return {ReadStatus::Completed, bytes, 0};
}

bool HidrawChannel::writeReport(std::span<const std::uint8_t> report, std::uint32_t& written) {
    written = 0;
    if (!device_.valid()) {
        return false;
    }
    ssize_t sent = 0;
    do {
        sent = ::write(device_.get(), report.data(), report.size());
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        return false;
    }
    written = static_cast<std::uint32_t>(sent);
    return true;
}

StringStatus HidrawChannel::readString(StringRequest request, std::span<char16_t> buffer) {
    return strings_ ? strings_->readString(request, buffer) : StringStatus::Refused;
}

namespace {

// The kernel ends a report request it gave up after its 5 s bound with ETIMEDOUT (usbhid) or
// EIO (uhid, which also says EIO for a refusal): a failure after most of the bound is silence.
constexpr auto kSilentAfter = std::chrono::seconds(4);

// One report request's ioctl, with how it ended; `result` its count where it was done.
ReportRequestStatus reportRequest(int fd, unsigned long request, void* buffer, int& result) {
    const auto started = std::chrono::steady_clock::now();
    do {
        result = ::ioctl(fd, request, buffer);
    } while (result < 0 && errno == EINTR);
    if (result >= 0) {
        return ReportRequestStatus::Done;
    }
    const bool silent =
        errno == ETIMEDOUT || std::chrono::steady_clock::now() - started >= kSilentAfter;
    return silent ? ReportRequestStatus::NoAnswer : ReportRequestStatus::Refused;
}

}  // namespace

ReportRequestStatus HidrawChannel::getReport(ReportKind kind, std::span<std::uint8_t> buffer,
                                             std::size_t& bytes) {
    bytes = 0;
    if (kind == ReportKind::Output) {
        return ReportRequestStatus::Unsupported;
    }
    if (!device_.valid() || buffer.empty()) {
        return ReportRequestStatus::Refused;
    }
    // A device without numbered reports gets its data after the 0x00 byte, as a read gives it.
    const unsigned long request =
        kind == ReportKind::Input ? HIDIOCGINPUT(buffer.size()) : HIDIOCGFEATURE(buffer.size());
    int got = 0;
    const ReportRequestStatus status = reportRequest(device_.get(), request, buffer.data(), got);
    if (status != ReportRequestStatus::Done) {
        return status;
    }
    if (got <= 0) {
        return ReportRequestStatus::Refused;
    }
    bytes = std::min(static_cast<std::size_t>(got), buffer.size());
    return ReportRequestStatus::Done;
}

ReportRequestStatus HidrawChannel::setReport(ReportKind kind,
                                             std::span<const std::uint8_t> report) {
    if (kind != ReportKind::Feature) {
        return ReportRequestStatus::Unsupported;
    }
    if (!device_.valid() || report.empty()) {
        return ReportRequestStatus::Refused;
    }
    // The ioctl takes a writable buffer although it only reads it.
    std::vector<std::uint8_t> bytes(report.begin(), report.end());
    int sent = 0;
    return reportRequest(device_.get(), HIDIOCSFEATURE(bytes.size()), bytes.data(), sent);
}

bool HidrawChannel::readSystemNames(SystemNames& out) {
    hidraw_devinfo info{};
    if (!device_ || ::ioctl(device_.get(), HIDIOCGRAWINFO, &info) < 0 ||
        !readKernelText(device_.get(), HIDIOCGRAWNAME(kKernelTextBytes), out.name) ||
        !readKernelText(device_.get(), HIDIOCGRAWPHYS(kKernelTextBytes), out.physicalPath)) {
        return false;
    }
    out.bus = static_cast<std::uint16_t>(info.bustype);
    return true;
}

bool HidrawChannel::readReportDescriptor(std::vector<std::uint8_t>& out) {
    if (descriptor_.empty()) {
        return false;
    }
    out = descriptor_;
    return true;
}

}  // namespace hid::hidraw
