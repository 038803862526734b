/*
 * Carries one device's I/O: direct and queued output reports, input reports on request, string and
 * descriptor queries, and background reading while claimed. Queries, direct reports, queued writes
 * and the reader each have their own channel, opened through openForReports, which also records
 * whether access was denied. The controller drives the lifetime: a claim calls startReading, and a
 * release runs stopReading before closeChannels, because the stopped reader leaves its channel for
 * the latter to close. Once markUnplugged has cleared attached_, reports and queries give up
 * before touching a channel, though strings already stored are still served.
 */
#include "platform/hid/hid_device.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/hid/ansi_text.h"
#include "platform/hid/hid_device_controller.h"
#include "platform/hid/reading_thread.h"
#include "platform/hid/writing_thread.h"

namespace hid {
namespace {

using StringBuffer = std::array<char16_t, kStringBufferChars>;

// The buffer's text up to its first NUL, or all of it where there is none.
std::u16string textOf(const StringBuffer& buffer) {
    // A text that fills the buffer has no NUL; find then gives end(), so nothing past the array is
    // read.
    const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
    return {buffer.begin(), end};
}

// Length of the language-ID list in a buffer that was filled with 0xFFFF before the request:
// the last position the request wrote, not counting a terminating NUL.
std::size_t languageListLength(const StringBuffer& languages) {
    // Scans from the back, so the untouched 0xFFFF tail is skipped first. If the request wrote
    // 0x0409 and a NUL, the scan stops at p = 1 and returns 1; with 0x0409 alone it stops at p = 0
    // and also returns 1.
    for (std::size_t p = languages.size(); p-- > 0;) {
        if (languages[p] != 0xFFFF) {
            return languages[p] == 0 ? p : p + 1;
        }
    }
    return 0;
}

}  // namespace

// Opens nothing: the controller passes in what it has already read. ReleaseDevice builds the
// successor of a released device this way, so that one starts unclaimed and with no stored
// strings.
TJvHidDevice::TJvHidDevice(TJvHidDeviceController& controller, ListedDevice listed,
                           DeviceAttributes attributes, DeviceCaps caps, bool accessDenied)
    : controller_(controller),
      listed_(std::move(listed)),
      attributes_(attributes),
      caps_(caps),
      accessDenied_(accessDenied) {}

TJvHidDevice::~TJvHidDevice() {
    stopReading();
    closeChannels();
}

bool TJvHidDevice::WriteReport(const void* buffer, std::uint32_t count, std::uint32_t& written) {
    // Cleared first so that the early returns below report 0.
    written = 0;
    if (!attached_) {
        return false;
    }
    if (!writeChannel_) {
        writeChannel_ = openForReports();
        if (!writeChannel_) {
            return false;
        }
    }
    const std::span report(static_cast<const std::uint8_t*>(buffer), count);
    return writeChannel_->writeReport(report, written);
}

std::vector<std::uint8_t> TJvHidDevice::ReadInputReport(std::uint8_t reportId) {
    if (!attached_) {
        return {};
    }
    if (!writeChannel_) {
        writeChannel_ = openForReports();
        if (!writeChannel_) {
            return {};
        }
    }
    // At least one byte, because the ID goes into report[0] even where the caps give an input
    // length of 0.
    std::vector<std::uint8_t> report(std::max<std::size_t>(caps_.InputReportByteLength, 1));
    report[0] = reportId;
    std::size_t bytes = 0;
    if (!writeChannel_->readInputReport(report, bytes)) {
        return {};
    }
    // Cuts the buffer to what the device answered: with a length of 64 and an answer of 10 bytes,
    // the caller gets 10.
    report.resize(bytes);
    return report;
}

bool TJvHidDevice::WriteReportQueued(const void* buffer, std::uint32_t count) {
    if (!attached_ || count == 0) {
        return false;
    }
    if (!writing_) {
        auto channel = openForReports();
        if (!channel) {
            return false;
        }
        writing_ = std::make_unique<WritingThread>(std::move(channel));
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    writing_->queue({bytes, bytes + count});
    return true;
}

std::unique_ptr<HidChannel> TJvHidDevice::openForReports() {
    OpenRefusal refusal = OpenRefusal::None;
    auto channel = controller_.backend_.open(listed_, OpenMode::ReadWrite, refusal);
    // Overwritten by every attempt, so a later successful open clears an earlier denial.
    accessDenied_ = refusal == OpenRefusal::AccessDenied;
    return channel;
}

bool TJvHidDevice::mayQuery() const {
    return attached_ && (claimed_ || beingVisited_);
}

HidChannel* TJvHidDevice::queryChannel() {
    // Checked on each call, even with a channel already open, since the right to query ends with
    // the visit or claim.
    if (!mayQuery()) {
        return nullptr;
    }
    if (!queryChannel_) {
        queryChannel_ = openForReports();
    }
    if (!queryChannel_) {
        // This overload does not pass on a refusal, so accessDenied_ keeps the result of the
        // read/write attempt even when the query-only open succeeds.
        queryChannel_ = controller_.backend_.open(listed_, OpenMode::QueryOnly);
    }
    return queryChannel_.get();
}

bool TJvHidDevice::readIntoBuffer(StringRequest request, std::u16string& text) {
    HidChannel* channel = queryChannel();
    if (!channel) {
        return false;
    }
    StringBuffer buffer{};
    if (!channel->readString(request, buffer)) {
        return false;
    }
    text = textOf(buffer);
    return true;
}

bool TJvHidDevice::readStoredString(std::u16string& stored, StringKind kind) {
    // Empty doubles as "not read yet": a failed or empty answer is not remembered, and the next
    // call asks the device again.
    if (!stored.empty()) {
        return true;
    }
    std::u16string text;
    if (readIntoBuffer({kind, 0}, text)) {
        stored = std::move(text);
    }
    return !stored.empty();
}

std::u16string TJvHidDevice::ReadVendorString() {
    readStoredString(vendorName_, StringKind::Manufacturer);
    return vendorName_;
}

std::u16string TJvHidDevice::ReadProductString() {
    readStoredString(productName_, StringKind::Product);
    return productName_;
}

std::u16string TJvHidDevice::ReadSerialString() {
    if (!serialNumber_.empty()) {
        return serialNumber_;
    }
    HidChannel* channel = queryChannel();
    if (!channel) {
        return serialNumber_;
    }
    StringBuffer serial{};
    if (!channel->readString({StringKind::SerialNumber, 0}, serial)) {
        return serialNumber_;
    }
    // Some devices answer the serial number request with their language-ID list; such a
    // "serial number" is rejected. Only what the request wrote counts, not whether it succeeded.
    StringBuffer languages;
    // The fill marks units the request leaves alone; zeros could not be told from a written NUL.
    languages.fill(0xFFFF);
    static_cast<void>(channel->readString({StringKind::Indexed, 0}, languages));
    const std::size_t n = languageListLength(languages);
    // With no list to compare against, the serial number is not accepted, and the next call asks
    // again.
    if (n == 0) {
        return serialNumber_;
    }
    // Compares only the first n units: with the list 0x0409, n is 1, so a serial starting with
    // 0x0409 is dropped and "A12" is kept. Both buffers have the same size, so n stays within the
    // serial.
    if (!std::equal(serial.begin(), serial.begin() + static_cast<std::ptrdiff_t>(n),
                    languages.begin())) {
        serialNumber_ = textOf(serial);
    }
    return serialNumber_;
}

std::string TJvHidDevice::ReadIndexedString(std::uint8_t index) {
    std::u16string text;
    if (index == 0 || !readIntoBuffer({StringKind::Indexed, index}, text)) {
        return {};
    }
    return WideToAnsi(text);
}

std::vector<std::uint8_t> TJvHidDevice::ReadReportDescriptor() {
    std::vector<std::uint8_t> descriptor;
    HidChannel* channel = queryChannel();
    if (channel == nullptr || !channel->readReportDescriptor(descriptor)) {
        // Drops bytes a failed read may have left, so failure gives an empty result.
        descriptor.clear();
    }
    return descriptor;
}

void TJvHidDevice::startReading() {
    // Without a handler or input reports there is nothing to deliver. The claim succeeds all the
    // same, here and when the open below fails.
    if (!controller_.OnDeviceData || caps_.InputReportByteLength == 0) {
        return;
    }
    auto channel = openForReports();
    if (!channel) {
        return;
    }
    reading_ = std::make_unique<ReadingThread>(
        controller_, *this, std::move(channel), caps_.InputReportByteLength,
        std::chrono::milliseconds(controller_.DevThreadSleepTime()), controller_.mainThread_);
}

std::exception_ptr TJvHidDevice::stopReading() {
    if (!reading_) {
        return nullptr;
    }
    std::exception_ptr thrown = reading_->stop();
    // Taken before the thread object goes, so the channel outlives it and closes in closeChannels
    // with the others.
    stoppedReadChannel_ = reading_->takeChannel();
    reading_.reset();
    return thrown;
}

void TJvHidDevice::closeChannels() {
    std::vector<std::unique_ptr<HidChannel>> channels;
    // Moving the channels out leaves the members null, so a repeated call does nothing and a later
    // use opens afresh.
    for (auto* channel : {&queryChannel_, &writeChannel_, &stoppedReadChannel_}) {
        if (*channel) {
            channels.push_back(std::move(*channel));
        }
    }
    // With a writing thread, the channels go to its stop; otherwise they close when the vector
    // goes out of scope.
    if (writing_) {
        writing_->stop(WritingThread::kStopWait, std::move(channels));
        writing_.reset();
    }
}

void TJvHidDevice::markUnplugged() {
    // The reader is only detached here, not stopped; reading_ stays until stopReading runs on
    // release or destruction.
    attached_ = false;
    closeChannels();
    if (reading_) {
        reading_->detach();
    }
}

}  // namespace hid
