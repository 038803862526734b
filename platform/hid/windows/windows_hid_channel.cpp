/*
 * Talks to one opened HID device through overlapped requests, so that waits can be bounded or
 * ended early. A read is started once and may outlive the call that started it: awaitRead leaves
 * it pending on a timeout or wake, and a later call collects it from readBuffer_. Writes and
 * report requests, by contrast, finish or are cancelled before their function returns, since their
 * buffers are local. Reports shorter than the system's length for their kind are padded, using
 * lengths cached by systemLength.
 */
#include "platform/hid/windows/windows_hid_channel.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/hid/devices/device_waits.h"
#include "platform/hid/windows/hid_requests.h"
#include "platform/hid/windows/parsed_device.h"

// clang-format off: after windows.h
#include <hidclass.h>
#include <winioctl.h>
// clang-format on

namespace hid::windows {
namespace {

// Carries the system's error code to the caller; take it from GetLastError before another system
// call can replace it.
ReadResult failed(DWORD error) {
    return {ReadStatus::Failed, 0, static_cast<std::uint32_t>(error)};
}

}  // namespace

std::unique_ptr<WindowsHidChannel> WindowsHidChannel::make(std::shared_ptr<const HidApi> api,
                                                           UniqueHandle device, OpenMode mode) {
    // The wake event resets itself, so one wake() ends one wait, and a wake() before the wait is
    // kept. The read and write events are reset by hand before each request, as
    // GetOverlappedResult may have to wait on the same event again.
    UniqueHandle wakeEvent(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    UniqueHandle readEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle writeEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // On failure the handles made so far, and the device with them, are closed by their owners.
    if (!wakeEvent.valid() || !readEvent.valid() || !writeEvent.valid()) {
        return nullptr;
    }
    return std::unique_ptr<WindowsHidChannel>(
        new WindowsHidChannel(std::move(api), std::move(device), mode, std::move(wakeEvent),
                              std::move(readEvent), std::move(writeEvent)));
}

WindowsHidChannel::WindowsHidChannel(std::shared_ptr<const HidApi> api, UniqueHandle device,
                                     OpenMode mode, UniqueHandle wakeEvent, UniqueHandle readEvent,
                                     UniqueHandle writeEvent)
    : api_(std::move(api)),
      device_(std::move(device)),
      mode_(mode),
      wakeEvent_(std::move(wakeEvent)),
      readEvent_(std::move(readEvent)),
      writeEvent_(std::move(writeEvent)) {}

WindowsHidChannel::~WindowsHidChannel() {
    // A read may still be pending here because a timeout or wake does not cancel it. The wait
    // comes before the members are destroyed, so device_ is still open for it.
    if (readPending_) {
        // The system must be done with readBuffer_ and readOverlapped_ before they go.
        ::CancelIoEx(device_.get(), &readOverlapped_);
        DWORD ignored = 0;
        ::GetOverlappedResult(device_.get(), &readOverlapped_, &ignored, TRUE);
    }
}

bool WindowsHidChannel::readAttributes(DeviceAttributes& out) {
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!api_->GetAttributes(device_.get(), &attributes)) {
        return false;
    }
    // Written only on success, so describeDevice keeps the values from the path when the call
    // fails.
    out = {attributes.VendorID, attributes.ProductID, attributes.VersionNumber};
    return true;
}

bool WindowsHidChannel::readCaps(DeviceCaps& out) {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!api_->GetPreparsedData(device_.get(), &preparsed)) {
        return false;
    }
    HIDP_CAPS caps{};
    const NTSTATUS status = api_->GetCaps(preparsed, &caps);
    // Freed before the status is looked at, so a failed GetCaps does not leak the parsed data.
    api_->FreePreparsedData(preparsed);
    if (status != kHidpStatusSuccess) {
        return false;
    }
    out = capsFromLengths(caps.InputReportByteLength, caps.OutputReportByteLength,
                          caps.FeatureReportByteLength);
    return true;
}

// The longest report of one kind in bytes, ID byte included, or 0 where unknown. The capabilities
// are asked for once; a failure is cached too, as zeros, and then no padding is added.
std::size_t WindowsHidChannel::systemLength(ReportKind kind) {
    if (!caps_) {
        // Without HID.dll (the tests' stand-in) nothing is known.
        DeviceCaps caps;
        caps_ = api_->GetPreparsedData != nullptr && readCaps(caps) ? caps : DeviceCaps{};
    }
    switch (kind) {
        case ReportKind::Input:
            return caps_->InputReportByteLength;
        case ReportKind::Output:
            return caps_->OutputReportByteLength;
        case ReportKind::Feature:
            break;
    }
    return caps_->FeatureReportByteLength;
}

bool WindowsHidChannel::readReportDescriptor(std::vector<std::uint8_t>& out) {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!api_->GetPreparsedData(device_.get(), &preparsed)) {
        return false;
    }
    // The parsed data is freed on every way out.
    const auto freeParsed = [this](PHIDP_PREPARSED_DATA data) { api_->FreePreparsedData(data); };
    const std::unique_ptr<std::remove_pointer_t<PHIDP_PREPARSED_DATA>, decltype(freeParsed)> owned(
        preparsed, freeParsed);
    // The parser works on `preparsed`, so `owned` has to stay alive until this call is over; the
    // result holds no pointer into it.
    const std::optional<ParsedDevice> parsed = readParsedDevice(*api_, preparsed);
    if (!parsed) {
        return false;
    }
    out = rebuildDescriptor(*parsed);
    return !out.empty();
}

// Starts a read into the channel's own buffer, because the caller's may be gone by the time the
// read completes. TimedOut means here that the read is under way; awaitRead checks only for
// Failed.
ReadResult WindowsHidChannel::startRead(std::size_t callerBuffer) {
    DeviceCaps caps;
    if (readBuffer_.empty() && !readCaps(caps)) {
        caps = {};
    }
    // The buffer is sized on the first read and keeps that size, as it must not move while a read
    // is pending.
    if (readBuffer_.empty()) {
        readBuffer_.resize(std::max<std::size_t>(readRequestLength(caps, callerBuffer), 1));
    }
    // Clears what the previous report left, so a shorter one is not followed by old bytes.
    std::fill(readBuffer_.begin(), readBuffer_.end(), std::uint8_t{0});
    readOverlapped_ = {};
    readOverlapped_.hEvent = readEvent_.get();
    ::ResetEvent(readEvent_.get());
    if (!::ReadFile(device_.get(), readBuffer_.data(), static_cast<DWORD>(readBuffer_.size()),
                    nullptr, &readOverlapped_)) {
        // ERROR_IO_PENDING is the normal answer of an overlapped read. One that completes at once
        // signals the event as well, so both cases go through finishRead.
        const DWORD error = ::GetLastError();
        if (error != ERROR_IO_PENDING) {
            return failed(error);
        }
    }
    readPending_ = true;
    return {ReadStatus::TimedOut, 0, 0};
}

ReadResult WindowsHidChannel::finishRead(std::span<std::uint8_t> buffer) {
    // Cleared before the result is known: after a failure too, the next call starts a new read.
    readPending_ = false;
    DWORD received = 0;
    if (!::GetOverlappedResult(device_.get(), &readOverlapped_, &received, FALSE)) {
        return failed(::GetLastError());
    }
    // A report longer than the caller's buffer is cut: 65 bytes received for a buffer of 64 give
    // 64, and the last one is dropped.
    const std::size_t size = std::min<std::size_t>(received, buffer.size());
    std::copy_n(readBuffer_.begin(), size, buffer.begin());
    return {ReadStatus::Completed, size, 0};
}

// The common part of readReport and takeQueuedReport. Both use the one pending read, without a
// lock, so reads on a channel must come one at a time. With `wakeEnds` false the wake event is not
// waited on and stays set for the next readReport.
ReadResult WindowsHidChannel::awaitRead(std::span<std::uint8_t> buffer, bool wakeEnds,
                                        DWORD timeout) {
    // Reading needs a handle opened for both directions; the other modes get the error without
    // asking the system.
    if (mode_ != OpenMode::ReadWrite) {
        return failed(ERROR_ACCESS_DENIED);
    }
    // A read left over from an earlier timeout or wake is taken up again; starting another would
    // reuse an OVERLAPPED still in the system's hands.
    if (!readPending_) {
        const ReadResult started = startRead(buffer.size());
        if (started.status == ReadStatus::Failed) {
            return started;
        }
    }
    // The read event comes first: when both are signalled, a completed read wins.
    const HANDLE events[2] = {readEvent_.get(), wakeEvent_.get()};
    switch (::WaitForMultipleObjects(wakeEnds ? 2 : 1, events, FALSE, timeout)) {
        case WAIT_OBJECT_0:
            return finishRead(buffer);
        case WAIT_OBJECT_0 + 1:
            return {ReadStatus::Woken, 0, 0};
        case WAIT_TIMEOUT:
            // The read goes on, so a report that arrives between two calls is not lost.
            return {ReadStatus::TimedOut, 0, 0};
        default:
            return failed(::GetLastError());
    }
}

ReadResult WindowsHidChannel::readReport(std::span<std::uint8_t> buffer,
                                         std::chrono::milliseconds slice) {
    return awaitRead(buffer, true, static_cast<DWORD>(slice.count()));
}

ReadResult WindowsHidChannel::takeQueuedReport(std::span<std::uint8_t> buffer) {
    // The class driver completes a read at once when it holds a report already.
    return awaitRead(buffer, false, 0);
}

void WindowsHidChannel::wake() {
    ::SetEvent(wakeEvent_.get());
}

// Sends one report and waits for it to finish, within a bound. The write event belongs to the
// channel and is reset for each write, so writes must not overlap.
bool WindowsHidChannel::writeReport(std::span<const std::uint8_t> report, std::uint32_t& written) {
    written = 0;
    if (mode_ == OpenMode::QueryOnly) {
        return false;
    }
    // The class driver takes only buffers of the longest output report's length; a shorter
    // report goes padded with zeros, as it would fail otherwise.
    std::vector<std::uint8_t> padded;
    // With an output length of 65, a report of 9 bytes gets 56 zeros. One already as long or
    // longer goes out unchanged.
    if (report.size() < systemLength(ReportKind::Output)) {
        padded.assign(report.begin(), report.end());
        padded.resize(systemLength(ReportKind::Output), 0x00);
        report = padded;
    }
    // Lives on the stack, like `padded` above, so the function must not return while the write is
    // running.
    OVERLAPPED overlapped{};
    overlapped.hEvent = writeEvent_.get();
    ::ResetEvent(writeEvent_.get());
    if (!api_->WriteFile(device_.get(), report.data(), static_cast<DWORD>(report.size()), nullptr,
                         &overlapped) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    // Windows keeps a write a board does not take for ever: it is cancelled after the bound,
    // and the wait below returns once the system has let go of `overlapped` and the report.
    if (api_->WaitForSingleObject(writeEvent_.get(), static_cast<DWORD>(waits::kWrite.count())) !=
        WAIT_OBJECT_0) {
        api_->CancelIoEx(device_.get(), &overlapped);
    }
    DWORD count = 0;
    // Waits until the write has ended, cancelled or not. A write that completes just before the
    // cancel still counts as a success.
    if (!api_->GetOverlappedResult(device_.get(), &overlapped, &count, TRUE)) {
        return false;
    }
    // The system counts the padded buffer, so this can exceed the size of the report passed in.
    written = count;
    return true;
}

// Runs one control request to its end, within a bound. Done means it completed, NoAnswer that it
// was cancelled after the bound, and Refused covers other failures.
ReportRequestStatus WindowsHidChannel::reportRequest(DWORD code, void* in, DWORD inBytes, void* out,
                                                     DWORD outBytes, DWORD& count) {
    count = 0;
    // Each request has an event of its own, so it does not disturb the channel's read and write
    // events.
    UniqueHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done.valid()) {
        return ReportRequestStatus::Refused;
    }
    // HidD_GetFeature and its kin wait without a bound; the same request overlapped can be
    // cancelled.
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.get();
    if (!api_->DeviceIoControl(device_.get(), code, in, inBytes, out, outBytes, nullptr,
                               &overlapped) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        return ReportRequestStatus::Refused;
    }
    bool cancelled = false;
    if (api_->WaitForSingleObject(done.get(), static_cast<DWORD>(waits::kReportRequest.count())) !=
        WAIT_OBJECT_0) {
        // The cancel can fail because the request has just finished; its real result is then used.
        cancelled = api_->CancelIoEx(device_.get(), &overlapped) != FALSE;
    }
    // After a cancel the system still owns the buffers until the request has ended.
    if (!api_->GetOverlappedResult(device_.get(), &overlapped, &count, TRUE)) {
        // Both conditions are needed: an abort without a cancel from here, or another error after
        // one, is a refusal and not a silent device.
        return cancelled && ::GetLastError() == ERROR_OPERATION_ABORTED
                   ? ReportRequestStatus::NoAnswer
                   : ReportRequestStatus::Refused;
    }
    return ReportRequestStatus::Done;
}

// Asks the device for its current report of one kind. The first byte of `buffer` goes in as the
// wanted report ID and is overwritten by the answer.
ReportRequestStatus WindowsHidChannel::getReport(ReportKind kind, std::span<std::uint8_t> buffer,
                                                 std::size_t& bytes) {
    bytes = 0;
    if (kind == ReportKind::Output) {
        return ReportRequestStatus::Unsupported;
    }
    // Without a first byte there is no report ID to ask for.
    if (buffer.empty()) {
        return ReportRequestStatus::Refused;
    }
    const DWORD code =
        kind == ReportKind::Input ? IOCTL_HID_GET_INPUT_REPORT : IOCTL_HID_GET_FEATURE;
    // The class driver asks for a buffer of the longest report's length of that kind.
    std::vector<std::uint8_t> answer(std::max(buffer.size(), systemLength(kind)), 0x00);
    // The request has no input buffer; the driver reads the ID from the first byte of the output
    // buffer.
    answer[0] = buffer[0];
    DWORD count = 0;
    const ReportRequestStatus status =
        reportRequest(code, nullptr, 0, answer.data(), static_cast<DWORD>(answer.size()), count);
    if (status != ReportRequestStatus::Done) {
        return status;
    }
    if (count == 0) {
        return ReportRequestStatus::Refused;
    }
    // The answer may be longer than the caller's buffer: 65 bytes for a buffer of 33 give 33. On
    // failure `bytes` stays 0 and the buffer is left as it was.
    bytes = std::min<std::size_t>(count, buffer.size());
    std::copy_n(answer.begin(), bytes, buffer.begin());
    return ReportRequestStatus::Done;
}

ReportRequestStatus WindowsHidChannel::setReport(ReportKind kind,
                                                 std::span<const std::uint8_t> report) {
    // Output reports are not sent this way; they go through writeReport.
    if (kind != ReportKind::Feature) {
        return ReportRequestStatus::Unsupported;
    }
    if (report.empty()) {
        return ReportRequestStatus::Refused;
    }
    // The request takes a writable buffer although it only reads it, of the longest feature
    // report's length.
    std::vector<std::uint8_t> bytes(report.begin(), report.end());
    // Pads with zeros but never shortens: 8 bytes with a feature length of 33 become 33, while 40
    // bytes stay 40.
    bytes.resize(std::max(bytes.size(), systemLength(kind)), 0x00);
    DWORD count = 0;
    // The report is the input buffer here, the reverse of getReport, and the byte count is not
    // passed on.
    return reportRequest(IOCTL_HID_SET_FEATURE, bytes.data(), static_cast<DWORD>(bytes.size()),
                         nullptr, 0, count);
}

StringStatus WindowsHidChannel::readString(StringRequest request, std::span<char16_t> buffer) {
    // stringCallFor works out which function serves the request and the buffer length in bytes,
    // which is what these functions take rather than a count of characters.
    const StringCall call = stringCallFor(request, buffer.size());
    void* data = buffer.data();
    BOOLEAN answered = FALSE;
    switch (call.function) {
        case StringFunction::Manufacturer:
            answered = api_->GetManufacturerString(device_.get(), data, call.bytes);
            break;
        case StringFunction::Product:
            answered = api_->GetProductString(device_.get(), data, call.bytes);
            break;
        case StringFunction::SerialNumber:
            answered = api_->GetSerialNumberString(device_.get(), data, call.bytes);
            break;
        case StringFunction::Indexed:
            answered = api_->GetIndexedString(device_.get(), call.index, data, call.bytes);
            break;
    }
    // The functions answer just yes or no, so a string the device lacks and a failed request both
    // come out as Refused.
    return answered != FALSE ? StringStatus::Answered : StringStatus::Refused;
}

}  // namespace hid::windows
