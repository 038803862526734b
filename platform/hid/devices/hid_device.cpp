/*
 * Moves the blocking work of one HID device onto threads and brings the results back. Strings,
 * descriptors and direct reports run as jobs on a query worker started on first use: synchronous
 * calls wait for a job up to a bound, while the Later variants post its result through the
 * controller's link. Queued writes and continuous reading have threads of their own. The alive_
 * token ties posted results to this object, so it must be dropped before the threads are stopped.
 */
#include "platform/hid/devices/hid_device.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/hid/devices/device_waits.h"
#include "platform/hid/devices/hid_device_controller.h"
#include "platform/hid/devices/query_channels.h"
#include "platform/hid/devices/serial_number_rule.h"
#include "platform/hid/text/ansi_text.h"
#include "platform/hid/threads/job_thread.h"
#include "platform/hid/threads/reading_thread.h"
#include "platform/hid/threads/writing_thread.h"

namespace hid {

namespace {

using StringBuffer = std::array<char16_t, kStringBufferChars>;

// The buffer's text up to its first NUL, or all of it where there is none.
std::u16string textOf(const StringBuffer& buffer) {
    const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
    return {buffer.begin(), end};
}

// What a string read on the query worker gives back.
struct FetchedText {
    // Where the request succeeded (and a serial number stands).
    std::optional<std::u16string> text;
    // Whether the device gave the string asked for (which the serial number rule may reject),
    // said no, or stayed silent until the system gave the request up.
    StringStatus status = StringStatus::Refused;
};

// Query worker.
FetchedText fetchString(QueryChannels& channels, StringRequest request) {
    // The status starts as Refused, so a channel that cannot be opened counts as a refusal.
    FetchedText fetched;
    HidChannel* channel = channels.forQueries();
    if (channel == nullptr) {
        return fetched;
    }
    // Zero-filled, so a string shorter than the buffer ends at a NUL even if the backend writes
    // none.
    StringBuffer buffer{};
    fetched.status = channel->readString(request, buffer);
    // A serial number that fails the rule leaves text empty while status stays Answered; AskString
    // depends on that difference.
    if (fetched.status == StringStatus::Answered &&
        (request.kind != StringKind::SerialNumber || serialNumberStands(*channel, buffer))) {
        fetched.text = textOf(buffer);
    }
    return fetched;
}

}  // namespace

// Takes over what identification found. The two access flags are a starting point that noteOpen
// updates after later opens.
TJvHidDevice::TJvHidDevice(TJvHidDeviceController& controller, ListedDevice listed,
                           DeviceAttributes attributes, DeviceCaps caps, bool accessDenied,
                           bool readWriteRefused)
    : controller_(controller),
      listed_(std::move(listed)),
      attributes_(attributes),
      caps_(caps),
      accessDenied_(accessDenied),
      readWriteRefused_(readWriteRefused) {}

TJvHidDevice::~TJvHidDevice() {
    // Dropped first, so that results still on their way find the token expired and leave this
    // object alone.
    alive_.reset();
    // One deadline serves all the threads below: if the reading thread takes 200 ms of the 250,
    // the query worker and the writing thread share the remaining 50.
    const waits::StopDeadline deadline;
    // An exception handed back by the reading thread is discarded here, because a destructor must
    // not throw.
    static_cast<void>(stopReading(deadline));
    closeChannels(deadline);
}

// --- The query worker and how its jobs' results come back ---

JobThread& TJvHidDevice::queries() {
    if (!queries_) {
        // The worker's closing function holds its own reference to the channels, so they outlive
        // this object's pointer if a job is still inside a system call.
        queryChannels_ = std::make_shared<QueryChannels>(controller_.backend_, listed_);
        queries_ = std::make_unique<JobThread>([channels = queryChannels_] { channels->close(); });
    }
    return *queries_;
}

std::shared_ptr<QueryChannels> TJvHidDevice::queryChannels() {
    // Calling queries() first makes sure that the channels exist; the two are created and dropped
    // together.
    static_cast<void>(queries());
    return queryChannels_;
}

void TJvHidDevice::noteOpen(std::optional<OpenRefusal> refusal) {
    // An empty value leaves both flags alone. OpenRefusal::None clears them, so a device refused
    // earlier becomes usable for queued writes once an open succeeds.
    if (refusal) {
        accessDenied_ = *refusal == OpenRefusal::AccessDenied;
        readWriteRefused_ = *refusal != OpenRefusal::None;
    }
}

template <class Job>
auto TJvHidDevice::queryWaiting(Job job, std::chrono::milliseconds bound)
    -> std::optional<std::invoke_result_t<const Job&, QueryChannels&>> {
    using Result = std::invoke_result_t<const Job&, QueryChannels&>;
    // Carries the outcome of an open back together with the result, so that the flags are changed
    // by the waiting caller and not by the worker.
    struct Answer {
        Result result;
        std::optional<OpenRefusal> tried;
    };
    // The job owns its captures, including a reference to the channels, so it does not depend on
    // the caller's stack if the wait ends first.
    std::function<Answer()> run = [channels = queryChannels(), job = std::move(job)] {
        Result result = job(*channels);
        return Answer{std::move(result), channels->takeOpenOutcome()};
    };
    std::optional<Answer> answer = queries().runWaiting(std::move(run), bound);
    // Without an answer the access flags keep their old values, as the outcome of any open is
    // unknown too.
    if (!answer) {
        return std::nullopt;
    }
    noteOpen(answer->tried);
    return std::move(answer->result);
}

template <class Result>
void TJvHidDevice::queryLater(std::function<Result(QueryChannels&)> job,
                              std::function<void(TJvHidDevice&, const Result&)> apply) {
    // The device pointer is captured raw and just passed along by the worker; it is used in the
    // posted function alone, after the token has been checked there.
    queries().queue([channels = queryChannels(), link = controller_.link_,
                     alive = std::weak_ptr<int>(alive_), device = this, job = std::move(job),
                     apply = std::move(apply)] {
        Result result = job(*channels);
        const std::optional<OpenRefusal> tried = channels->takeOpenOutcome();
        // Just saves a useless post. The check inside the posted function is the one that counts,
        // because the device can be released between the post and its run.
        if (alive.expired()) {
            return;  // released meanwhile: nothing to post to
        }
        link->post([alive, device, apply, tried, result = std::move(result)] {
            if (!alive.expired()) {
                // The flags are updated before apply runs, so a callback that looks at the device
                // sees the state after this read.
                device->noteOpen(tried);
                apply(*device, result);
            }
        });
    });
}

// Delivers an answer that needs no device access through the same link as real results, and drops
// it if the device has been released by then.
void TJvHidDevice::answerInOrder(std::function<void()> answer) {
    auto post = [link = controller_.link_, alive = std::weak_ptr<int>(alive_),
                 answer = std::move(answer)] {
        link->post([alive, answer] {
            if (!alive.expired()) {
                answer();
            }
        });
    };
    // Behind the reads still on the worker, so that answers keep the order of the requests.
    if (queries_) {
        queries_->queue(std::move(post));
    } else {
        // Without a worker no read can be pending, so there is no order to keep and no reason to
        // start a thread.
        post();
    }
}

ChannelOpener TJvHidDevice::readWriteOpener() const {
    // Captures copies instead of this, so a thread can call it without touching the device object.
    return [backend = controller_.backend_, listed = listed_] {
        return backend->open(listed, OpenMode::ReadWrite);
    };
}

bool TJvHidDevice::mayQuery() const {
    // Guards the string and descriptor reads. The report methods ask for attached_ alone and so
    // also work on a device that is neither claimed nor visited.
    return attached_ && (claimed_ || beingVisited_);
}

// --- Reports ---

bool TJvHidDevice::WriteReport(const void* buffer, std::uint32_t count, std::uint32_t& written) {
    // Cleared first, so that each failing path reports zero bytes.
    written = 0;
    if (!attached_) {
        return false;
    }
    // The job returns its count by value; writing straight to the caller's reference would be
    // unsound if the job finished after the wait had ended.
    struct Written {
        bool ok = false;
        std::uint32_t count = 0;
    };
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // The bytes are copied into the job for the same reason: the caller may free its buffer as
    // soon as this method returns.
    const std::optional<Written> outcome = queryWaiting(
        [report = std::vector<std::uint8_t>(bytes, bytes + count)](QueryChannels& channels) {
            Written result;
            if (HidChannel* channel = channels.forReports()) {
                result.ok = channel->writeReport(report, result.count);
            }
            return result;
        },
        waits::kWrite);
    // A wait that ran out looks like a failed write here, so false does not prove that the device
    // received nothing.
    if (!outcome || !outcome->ok) {
        return false;
    }
    written = outcome->count;
    return true;
}

bool TJvHidDevice::WriteReportQueued(const void* buffer, std::uint32_t count) {
    // True later on means queued, not sent. A device whose last read/write open was refused is
    // turned away at once, since the writing thread needs such a channel.
    if (!attached_ || readWriteRefused_ || count == 0) {
        return false;
    }
    if (!writing_) {
        // The thread gets an opener rather than a channel, so a slow open does not hold up the
        // caller.
        writing_ = std::make_unique<WritingThread>(readWriteOpener());
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    writing_->queue({bytes, bytes + count});
    return true;
}

bool TJvHidDevice::OpensForReports() {
    if (!attached_) {
        return false;
    }
    // Also refreshes accessDenied_ and readWriteRefused_ when the worker had to try an open,
    // because queryWaiting passes the outcome to noteOpen.
    return queryWaiting([](QueryChannels& channels) { return channels.forReports() != nullptr; },
                        waits::kQuery)
        .value_or(false);
}

std::vector<std::uint8_t> TJvHidDevice::ReadInputReport(std::uint8_t reportId) {
    if (!attached_) {
        return {};
    }
    return queryWaiting(
               [reportId, length = caps_.InputReportByteLength](QueryChannels& channels) {
                   std::vector<std::uint8_t> report;
                   HidChannel* channel = channels.forReports();
                   if (channel == nullptr) {
                       return report;
                   }
                   // At least one byte even where the capabilities give a length of 0, so that the
                   // report ID always has a place.
                   report.assign(std::max<std::size_t>(length, 1), 0);
                   report[0] = reportId;
                   std::size_t bytes = 0;
                   if (channel->readInputReport(report, bytes)) {
                       // Cuts the buffer to what was read: with a length of 9 and 5 bytes
                       // returned, the caller gets 5 bytes, while an empty vector means failure.
                       report.resize(bytes);
                   } else {
                       report.clear();
                   }
                   return report;
               },
               waits::kQuery)
        .value_or(std::vector<std::uint8_t>{});
}

std::vector<std::uint8_t> TJvHidDevice::ReadReportDescriptor() {
    if (!mayQuery()) {
        return {};
    }
    return queryWaiting(
               [](QueryChannels& channels) {
                   std::vector<std::uint8_t> descriptor;
                   HidChannel* channel = channels.forQueries();
                   if (channel == nullptr || !channel->readReportDescriptor(descriptor)) {
                       // Throws away anything a failed read may have left in the vector, so
                       // callers see either a full read or nothing.
                       descriptor.clear();
                   }
                   return descriptor;
               },
               waits::kQuery)
        .value_or(std::vector<std::uint8_t>{});
}

// --- Strings ---

std::u16string TJvHidDevice::readStoredString(std::u16string TJvHidDevice::*stored,
                                              StringKind kind) {
    // A stored string is returned even after the device is unplugged. Empty means not known, so a
    // device that gave no string is asked again on the next call.
    if (!(this->*stored).empty() || !mayQuery()) {
        return this->*stored;
    }
    const std::optional<FetchedText> fetched = queryWaiting(
        [kind](QueryChannels& channels) {
            return fetchString(channels, {kind, 0});
        },
        waits::kQuery);
    // Checked again after the wait, so that a string stored in the meantime is kept.
    if (fetched && fetched->text && (this->*stored).empty()) {
        this->*stored = *fetched->text;
    }
    return this->*stored;
}

std::u16string TJvHidDevice::ReadVendorString() {
    return readStoredString(&TJvHidDevice::vendorName_, StringKind::Manufacturer);
}

std::u16string TJvHidDevice::ReadProductString() {
    return readStoredString(&TJvHidDevice::productName_, StringKind::Product);
}

std::u16string TJvHidDevice::ReadSerialString() {
    return readStoredString(&TJvHidDevice::serialNumber_, StringKind::SerialNumber);
}

std::string TJvHidDevice::ReadIndexedString(std::uint8_t index) {
    // In USB, string index 0 holds the list of languages and not a text, so it is not requested.
    if (index == 0 || !mayQuery()) {
        return {};
    }
    const std::optional<FetchedText> fetched = queryWaiting(
        [index](QueryChannels& channels) {
            return fetchString(channels, {StringKind::Indexed, index});
        },
        waits::kQuery);
    // Refusal, silence and an empty string all come back as empty text; AskString tells them
    // apart.
    return fetched && fetched->text ? WideToAnsi(*fetched->text) : std::string();
}

TJvHidDevice::StringAnswer TJvHidDevice::AskString(StringRequest request,
                                                   std::chrono::milliseconds bound) {
    if (!mayQuery()) {
        return {StringAnswer::Outcome::Refused, {}};
    }
    const std::optional<FetchedText> fetched = queryWaiting(
        [request](QueryChannels& channels) { return fetchString(channels, request); }, bound);
    // No result within the caller's bound is NoAnswer, whereas StringStatus::NoAnswer, where the
    // system itself gave the request up, becomes GivenUp below.
    if (!fetched) {
        return {StringAnswer::Outcome::NoAnswer, {}};
    }
    if (fetched->status == StringStatus::NoAnswer) {
        return {StringAnswer::Outcome::GivenUp, {}};
    }
    if (fetched->status != StringStatus::Answered) {
        return {StringAnswer::Outcome::Refused, {}};
    }
    // Reached with no text when the serial number rule rejected the string; the outcome is then
    // Text with an empty string.
    return {StringAnswer::Outcome::Text, fetched->text.value_or(std::u16string())};
}

void TJvHidDevice::readStoredStringLater(std::u16string TJvHidDevice::*stored, StringKind kind,
                                         TJvHidStringEvent done) {
    if (!(this->*stored).empty() || !mayQuery()) {
        // The text is copied at the time of the request, so the callback gets this value even if
        // it waits behind other reads.
        answerInOrder([text = this->*stored, done = std::move(done)] { done(text); });
        return;
    }
    queryLater<FetchedText>(
        [kind](QueryChannels& channels) {
            return fetchString(channels, {kind, 0});
        },
        [stored, done = std::move(done)](TJvHidDevice& device, const FetchedText& fetched) {
            // Two requests for the same string can both be queued before either result is stored.
            // The first one to bring text fills the field, and the second then reports that same
            // text.
            if (fetched.text && (device.*stored).empty()) {
                device.*stored = *fetched.text;
            }
            done(device.*stored);
        });
}

void TJvHidDevice::ReadVendorStringLater(TJvHidStringEvent done) {
    readStoredStringLater(&TJvHidDevice::vendorName_, StringKind::Manufacturer, std::move(done));
}

void TJvHidDevice::ReadProductStringLater(TJvHidStringEvent done) {
    readStoredStringLater(&TJvHidDevice::productName_, StringKind::Product, std::move(done));
}

void TJvHidDevice::ReadSerialStringLater(TJvHidStringEvent done) {
    readStoredStringLater(&TJvHidDevice::serialNumber_, StringKind::SerialNumber, std::move(done));
}

void TJvHidDevice::ReadIndexedStringLater(std::uint8_t index, TJvHidNarrowStringEvent done) {
    if (index == 0 || !mayQuery()) {
        // Even an answer known to be empty goes through answerInOrder, so it cannot overtake reads
        // requested earlier.
        answerInOrder([done = std::move(done)] { done({}); });
        return;
    }
    queryLater<FetchedText>(
        [index](QueryChannels& channels) {
            return fetchString(channels, {StringKind::Indexed, index});
        },
        [done = std::move(done)](TJvHidDevice&, const FetchedText& fetched) {
            done(fetched.text ? WideToAnsi(*fetched.text) : std::string());
        });
}

// --- The device's threads ---

bool TJvHidDevice::ReadingBegun() const {
    return reading_ != nullptr && reading_->begun();
}

void TJvHidDevice::startReading() {
    // No thread is started where nobody listens or where the device has no input reports; reading_
    // then stays null and ReadingBegun returns false.
    if (!controller_.OnDeviceData || caps_.InputReportByteLength == 0) {
        return;
    }
    // The reading thread delivers nothing after its stop, which comes before this object goes.
    auto deliver = [this](const ReportBatch::Entry& entry, std::span<const std::uint8_t> report) {
        // Set before either handler runs, so that a handler can already see the time of its own
        // report.
        reportTakenAt_ = entry.takenAt;
        // An empty report stands for a read error, whose code is in the entry.
        if (report.empty()) {
            if (controller_.OnDeviceDataError) {
                controller_.OnDeviceDataError(this, entry.error);
            }
        } else if (controller_.OnDeviceData) {
            // The first byte is the report ID and is passed separately: a 9-byte report reaches
            // the handler as an ID and 8 data bytes. The handler is tested again because it can be
            // removed after reading has started.
            controller_.OnDeviceData(this, report[0], report.data() + 1,
                                     static_cast<std::uint16_t>(report.size() - 1));
        }
    };
    reading_ = std::make_unique<ReadingThread>(
        readWriteOpener(), caps_.InputReportByteLength,
        std::chrono::milliseconds(controller_.DevThreadSleepTime()), controller_.mainThread_,
        std::move(deliver), controller_.droppedReports_);
}

// Hands back what the thread's stop returned instead of throwing, so that each caller decides
// about it; a second call finds no thread and returns null.
std::exception_ptr TJvHidDevice::stopReading(const waits::StopDeadline& deadline) {
    if (!reading_) {
        return nullptr;
    }
    std::exception_ptr thrown = reading_->stop(deadline.left());
    reading_.reset();
    return thrown;
}

void TJvHidDevice::closeChannels(const waits::StopDeadline& deadline) {
    if (queries_) {
        // The time left is asked for anew at each stop, so a slow query worker shortens the wait
        // for the writing thread instead of adding to it.
        static_cast<void>(queries_->stop(deadline.left()));
        queries_.reset();
        // Dropped together with the worker, so that the next call of queries() builds a matching
        // pair.
        queryChannels_.reset();
    }
    if (writing_) {
        writing_->stop(deadline.left());
        writing_.reset();
    }
}

void TJvHidDevice::markUnplugged() {
    // Cleared before the channels close, so that calls made from now on are refused instead of
    // starting a new worker or writing thread.
    attached_ = false;
    closeChannels();
    if (reading_) {
        // The reading thread is detached but its object is kept, so stopReading still has to stop
        // and free it later.
        reading_->detach();
    }
}

}  // namespace hid
