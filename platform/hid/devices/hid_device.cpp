#include "platform/hid/devices/hid_device.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/hid/devices/device_waits.h"
#include "platform/hid/devices/hid_device_controller.h"
#include "platform/hid/text/ansi_text.h"
#include "platform/hid/threads/job_thread.h"
#include "platform/hid/threads/reading_thread.h"
#include "platform/hid/threads/writing_thread.h"

namespace hid {

struct TJvHidDevice::QueryChannels {
    QueryChannels(std::shared_ptr<HidBackend> b, ListedDevice l)
        : backend(std::move(b)), listed(std::move(l)) {}

    // Shared: the worker may be left in a call past the controller's end. Declared before the
    // channels, which close first.
    std::shared_ptr<HidBackend> backend;
    ListedDevice listed;
    std::unique_ptr<HidChannel> reports;    // read/write
    std::unique_ptr<HidChannel> queryOnly;  // where read/write was refused

    // The read/write channel, opened on demand; `tried` tells how an open made here went.
    HidChannel* forReports(std::optional<OpenRefusal>& tried) {
        if (!reports) {
            OpenRefusal refusal = OpenRefusal::None;
            reports = backend->open(listed, OpenMode::ReadWrite, refusal);
            tried = refusal;
        }
        return reports.get();
    }

    // A channel for attributes and strings: read/write where it opens, else query-only.
    HidChannel* forQueries(std::optional<OpenRefusal>& tried) {
        if (reports || queryOnly) {
            return reports ? reports.get() : queryOnly.get();
        }
        if (HidChannel* channel = forReports(tried)) {
            return channel;
        }
        queryOnly = backend->open(listed, OpenMode::QueryOnly);
        return queryOnly.get();
    }

    void close() {
        reports.reset();
        queryOnly.reset();
    }
};

namespace {

using StringBuffer = std::array<char16_t, kStringBufferChars>;

// The buffer's text up to its first NUL, or all of it where there is none.
std::u16string textOf(const StringBuffer& buffer) {
    const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
    return {buffer.begin(), end};
}

// Length of the language-ID list in a buffer that was filled with 0xFFFF before the request:
// the last position the request wrote, not counting a terminating NUL.
std::size_t languageListLength(const StringBuffer& languages) {
    for (std::size_t p = languages.size(); p-- > 0;) {
        if (languages[p] != 0xFFFF) {
            return languages[p] == 0 ? p : p + 1;
        }
    }
    return 0;
}

// What a string read on the query worker gives back: the text where the request succeeded
// (and, for a serial number, was accepted), and how an open it made went.
struct FetchedText {
    std::optional<OpenRefusal> tried;
    std::optional<std::u16string> text;
    // Whether the device gave the string asked for (which a check may reject), said no, or
    // stayed silent until the system gave the request up.
    StringStatus status = StringStatus::Refused;
};

using Channels = TJvHidDevice::QueryChannels;

// Query worker.
FetchedText fetchString(Channels& channels, StringRequest request) {
    FetchedText fetched;
    HidChannel* channel = channels.forQueries(fetched.tried);
    StringBuffer buffer{};
    if (channel == nullptr) {
        return fetched;
    }
    fetched.status = channel->readString(request, buffer);
    if (fetched.status == StringStatus::Answered) {
        fetched.text = textOf(buffer);
    }
    return fetched;
}

// Query worker. Some devices answer the serial number request with their language-ID list;
// such a "serial number" is rejected. Only what the list request wrote counts, not whether it
// succeeded.
FetchedText fetchSerial(Channels& channels) {
    FetchedText fetched;
    HidChannel* channel = channels.forQueries(fetched.tried);
    StringBuffer serial{};
    if (channel == nullptr) {
        return fetched;
    }
    fetched.status = channel->readString({StringKind::SerialNumber, 0}, serial);
    if (fetched.status != StringStatus::Answered) {
        return fetched;
    }
    StringBuffer languages;
    languages.fill(0xFFFF);
    static_cast<void>(channel->readString({StringKind::Indexed, 0}, languages));
    const std::size_t n = languageListLength(languages);
    if (n > 0 && !std::equal(serial.begin(), serial.begin() + static_cast<std::ptrdiff_t>(n),
                             languages.begin())) {
        fetched.text = textOf(serial);
    }
    return fetched;
}

FetchedText fetchStored(Channels& channels, StringKind kind) {
    return kind == StringKind::SerialNumber ? fetchSerial(channels)
                                            : fetchString(channels, {kind, 0});
}

}  // namespace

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
    alive_.reset();
    const waits::StopDeadline deadline;
    static_cast<void>(stopReading(deadline));
    closeChannels(deadline);
}

JobThread& TJvHidDevice::queries() {
    if (!queries_) {
        queryChannels_ = std::make_shared<QueryChannels>(controller_.backend_, listed_);
        queries_ = std::make_unique<JobThread>([channels = queryChannels_] { channels->close(); });
    }
    return *queries_;
}

std::shared_ptr<TJvHidDevice::QueryChannels> TJvHidDevice::queryChannels() {
    static_cast<void>(queries());
    return queryChannels_;
}

void TJvHidDevice::noteOpen(std::optional<OpenRefusal> refusal) {
    if (refusal) {
        accessDenied_ = *refusal == OpenRefusal::AccessDenied;
        readWriteRefused_ = *refusal != OpenRefusal::None;
    }
}

ChannelOpener TJvHidDevice::readWriteOpener() const {
    return [backend = controller_.backend_, listed = listed_] {
        return backend->open(listed, OpenMode::ReadWrite);
    };
}

bool TJvHidDevice::WriteReport(const void* buffer, std::uint32_t count, std::uint32_t& written) {
    written = 0;
    if (!attached_) {
        return false;
    }
    struct Outcome {
        std::optional<OpenRefusal> tried;
        bool ok = false;
        std::uint32_t written = 0;
    };
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::function<Outcome()> job = [channels = queryChannels(),
                                    report = std::vector<std::uint8_t>(bytes, bytes + count)] {
        Outcome outcome;
        if (HidChannel* channel = channels->forReports(outcome.tried)) {
            outcome.ok = channel->writeReport(report, outcome.written);
        }
        return outcome;
    };
    const std::optional<Outcome> outcome = queries().runWaiting(std::move(job), waits::kWrite);
    if (!outcome) {
        return false;
    }
    noteOpen(outcome->tried);
    written = outcome->ok ? outcome->written : 0;
    return outcome->ok;
}

bool TJvHidDevice::OpensForReports() {
    if (!attached_) {
        return false;
    }
    struct Outcome {
        std::optional<OpenRefusal> tried;
        bool opened = false;
    };
    std::function<Outcome()> job = [channels = queryChannels()] {
        Outcome outcome;
        outcome.opened = channels->forReports(outcome.tried) != nullptr;
        return outcome;
    };
    const std::optional<Outcome> outcome = queries().runWaiting(std::move(job), waits::kQuery);
    if (!outcome) {
        return false;
    }
    noteOpen(outcome->tried);
    return outcome->opened;
}

std::vector<std::uint8_t> TJvHidDevice::ReadInputReport(std::uint8_t reportId) {
    if (!attached_) {
        return {};
    }
    struct Outcome {
        std::optional<OpenRefusal> tried;
        std::vector<std::uint8_t> report;
    };
    std::function<Outcome()> job = [channels = queryChannels(), reportId,
                                    length = caps_.InputReportByteLength] {
        Outcome outcome;
        HidChannel* channel = channels->forReports(outcome.tried);
        if (channel == nullptr) {
            return outcome;
        }
        outcome.report.assign(std::max<std::size_t>(length, 1), 0);
        outcome.report[0] = reportId;
        std::size_t bytes = 0;
        if (channel->readInputReport(outcome.report, bytes)) {
            outcome.report.resize(bytes);
        } else {
            outcome.report.clear();
        }
        return outcome;
    };
    std::optional<Outcome> outcome = queries().runWaiting(std::move(job), waits::kQuery);
    if (!outcome) {
        return {};
    }
    noteOpen(outcome->tried);
    return std::move(outcome->report);
}

bool TJvHidDevice::WriteReportQueued(const void* buffer, std::uint32_t count) {
    if (!attached_ || readWriteRefused_ || count == 0) {
        return false;
    }
    if (!writing_) {
        writing_ = std::make_unique<WritingThread>(readWriteOpener());
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    writing_->queue({bytes, bytes + count});
    return true;
}

bool TJvHidDevice::mayQuery() const {
    return attached_ && (claimed_ || beingVisited_);
}

std::u16string TJvHidDevice::readStoredString(std::u16string TJvHidDevice::*stored,
                                              StringKind kind) {
    if (!(this->*stored).empty() || !mayQuery()) {
        return this->*stored;
    }
    std::function<FetchedText()> job = [channels = queryChannels(), kind] {
        return fetchStored(*channels, kind);
    };
    if (const auto fetched = queries().runWaiting(std::move(job), waits::kQuery)) {
        noteOpen(fetched->tried);
        if (fetched->text && (this->*stored).empty()) {
            this->*stored = *fetched->text;
        }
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
    if (index == 0 || !mayQuery()) {
        return {};
    }
    std::function<FetchedText()> job = [channels = queryChannels(), index] {
        return fetchString(*channels, {StringKind::Indexed, index});
    };
    const auto fetched = queries().runWaiting(std::move(job), waits::kQuery);
    if (!fetched) {
        return {};
    }
    noteOpen(fetched->tried);
    return fetched->text ? WideToAnsi(*fetched->text) : std::string();
}

TJvHidDevice::StringAnswer TJvHidDevice::AskString(StringRequest request,
                                                   std::chrono::milliseconds bound) {
    if (!mayQuery()) {
        return {StringAnswer::Outcome::Refused, {}};
    }
    std::function<FetchedText()> job = [channels = queryChannels(), request] {
        return request.kind == StringKind::SerialNumber ? fetchSerial(*channels)
                                                        : fetchString(*channels, request);
    };
    const auto fetched = queries().runWaiting(std::move(job), bound);
    if (!fetched) {
        return {StringAnswer::Outcome::NoAnswer, {}};
    }
    noteOpen(fetched->tried);
    if (fetched->status == StringStatus::NoAnswer) {
        return {StringAnswer::Outcome::GivenUp, {}};
    }
    if (fetched->status != StringStatus::Answered) {
        return {StringAnswer::Outcome::Refused, {}};
    }
    return {StringAnswer::Outcome::Text, fetched->text.value_or(std::u16string())};
}

namespace {

// Hands a result made on a device's thread to the main thread, where `apply` runs with the
// device unless it is gone by then. Made on the main thread; used on the device's thread.
template <class Result>
auto resultPoster(std::shared_ptr<MainThreadLink> link, std::weak_ptr<int> alive,
                  TJvHidDevice* device, std::function<void(TJvHidDevice&, const Result&)> apply) {
    return [link = std::move(link), alive = std::move(alive), device,
            apply = std::move(apply)](Result result) {
        if (alive.expired()) {
            return;  // released meanwhile: nothing to post to
        }
        link->post([alive, device, apply, result = std::move(result)] {
            if (!alive.expired()) {
                apply(*device, result);
            }
        });
    };
}

}  // namespace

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
        post();
    }
}

void TJvHidDevice::readStoredStringLater(std::u16string TJvHidDevice::*stored, StringKind kind,
                                         TJvHidStringEvent done) {
    const std::weak_ptr<int> alive = alive_;
    if (!(this->*stored).empty() || !mayQuery()) {
        answerInOrder([text = this->*stored, done = std::move(done)] { done(text); });
        return;
    }
    auto post = resultPoster<FetchedText>(
        controller_.link_, alive, this,
        [stored, done = std::move(done)](TJvHidDevice& device, const FetchedText& fetched) {
            device.noteOpen(fetched.tried);
            if (fetched.text && (device.*stored).empty()) {
                device.*stored = *fetched.text;
            }
            done(device.*stored);
        });
    queries().queue([channels = queryChannels(), kind, post = std::move(post)] {
        post(fetchStored(*channels, kind));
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
    const std::weak_ptr<int> alive = alive_;
    if (index == 0 || !mayQuery()) {
        answerInOrder([done = std::move(done)] { done({}); });
        return;
    }
    auto post = resultPoster<FetchedText>(
        controller_.link_, alive, this,
        [done = std::move(done)](TJvHidDevice& device, const FetchedText& fetched) {
            device.noteOpen(fetched.tried);
            done(fetched.text ? WideToAnsi(*fetched.text) : std::string());
        });
    queries().queue([channels = queryChannels(), index, post = std::move(post)] {
        post(fetchString(*channels, {StringKind::Indexed, index}));
    });
}

std::vector<std::uint8_t> TJvHidDevice::ReadReportDescriptor() {
    if (!mayQuery()) {
        return {};
    }
    std::function<std::vector<std::uint8_t>()> job = [channels = queryChannels()] {
        std::optional<OpenRefusal> tried;
        std::vector<std::uint8_t> descriptor;
        HidChannel* channel = channels->forQueries(tried);
        if (channel == nullptr || !channel->readReportDescriptor(descriptor)) {
            descriptor.clear();
        }
        return descriptor;
    };
    return queries()
        .runWaiting(std::move(job), waits::kQuery)
        .value_or(std::vector<std::uint8_t>{});
}

bool TJvHidDevice::ReadingBegun() const {
    return reading_ != nullptr && reading_->begun();
}

void TJvHidDevice::startReading() {
    if (!controller_.OnDeviceData || caps_.InputReportByteLength == 0) {
        return;
    }
    reading_ = std::make_unique<ReadingThread>(
        controller_, *this, readWriteOpener(), caps_.InputReportByteLength,
        std::chrono::milliseconds(controller_.DevThreadSleepTime()), controller_.mainThread_);
}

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
        static_cast<void>(queries_->stop(deadline.left()));
        queries_.reset();
        queryChannels_.reset();
    }
    if (writing_) {
        writing_->stop(deadline.left());
        writing_.reset();
    }
}

void TJvHidDevice::markUnplugged() {
    attached_ = false;
    closeChannels();
    if (reading_) {
        reading_->detach();
    }
}

}  // namespace hid
