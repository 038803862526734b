/*
 * Carries out a channel's operations on the shared system: a method locks its mutex, finds the
 * device by number and answers from the device's profile, with its faults deciding what fails.
 * Input reports come through a queue in the system, which the constructor adds for a read/write
 * channel and the destructor removes. Waiting reads, blocked writes and held string requests sleep
 * on the system's one condition variable, which gives up the mutex meanwhile, so other threads can
 * change the device. Presence is therefore tested after such a wait, not just before it.
 */
#include "platform/hid/sim/simulated_channel.h"

#include <algorithm>
#include <utility>

#include "platform/hid/sim/system_error_codes.h"

namespace hid::sim {
namespace {

// The text a string request asks `profile` for; nullopt where the device names no such
// string.
std::optional<std::u16string> requestedString(const DeviceProfile& profile, StringRequest request) {
    switch (request.kind) {
        case StringKind::Manufacturer:
            return profile.manufacturer;
        case StringKind::Product:
            return profile.product;
        case StringKind::SerialNumber:
            return profile.serialNumber;
        case StringKind::Indexed:
            break;
    }
    // Number 0 gives the language list, as string descriptor 0 does in USB. It is answered before
    // the map is searched, so an entry stored there under 0 is never used.
    if (request.index == 0) {
        return profile.languageIds;
    }
    const auto found = profile.indexedStrings.find(request.index);
    if (found == profile.indexedStrings.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace

SimulatedChannel::SimulatedChannel(std::shared_ptr<SimulatedSystem> system, DeviceId device,
                                   OpenMode mode)
    : system_(std::move(system)), device_(device), mode_(mode) {
    std::unique_lock lock(system_->mutex);
    // Waiting first keeps a held-up open out of the counters until it goes through. The device
    // number must be known to the system, as what find returns is used without a test.
    system_->waitForBlockedWrites(lock);
    ++system_->find(device_)->counters.openChannels;
    if (mode_ != OpenMode::QueryOnly) {
        // The destructor does not take this one back, so it adds up opens over time, while
        // openChannels follows the channels open now.
        ++system_->find(device_)->counters.reportOpens;
    }
    if (mode_ == OpenMode::ReadWrite) {
        // Numbers start at 0, so the default -1 of a channel without a queue matches no reader.
        reader_ = system_->nextReader++;
        system_->readers[reader_] = ReportReader{device_, {}, false, false};
    }
}

SimulatedChannel::~SimulatedChannel() {
    std::unique_lock lock(system_->mutex);
    system_->waitForBlockedWrites(lock);
    --system_->find(device_)->counters.openChannels;
    // Without a queue this looks for -1 and erases nothing.
    system_->readers.erase(reader_);
}

bool SimulatedChannel::readAttributes(DeviceAttributes& out) {
    std::lock_guard lock(system_->mutex);
    const auto* device = system_->find(device_);
    if (!device->present || !device->profile.attributesReadable) {
        return false;
    }
    out = device->profile.attributes;
    return true;
}

bool SimulatedChannel::readCaps(DeviceCaps& out) {
    std::lock_guard lock(system_->mutex);
    const auto* device = system_->find(device_);
    if (!device->present) {
        return false;
    }
    out = device->profile.caps;
    return true;
}

ReportRequestStatus SimulatedChannel::getReport(ReportKind kind, std::span<std::uint8_t> buffer,
                                                std::size_t& bytes) {
    std::lock_guard lock(system_->mutex);
    const auto* device = system_->find(device_);
    // Cleared before the tests, so that every return without a report leaves a count of 0.
    bytes = 0;
    if (kind == ReportKind::Output) {
        return ReportRequestStatus::Unsupported;
    }
    // Refusing an empty buffer here is also what allows buffer[0] to be read below.
    if (mode_ == OpenMode::QueryOnly || !device->present || buffer.empty()) {
        return ReportRequestStatus::Refused;
    }
    if (device->faults.unresponsive) {
        return ReportRequestStatus::NoAnswer;
    }
    const std::vector<std::uint8_t>* report = nullptr;
    // An input request ignores what the buffer holds. A feature request names its report in
    // buffer[0], which the copy below then overwrites with the report's own first byte.
    if (kind == ReportKind::Input) {
        report =
            device->profile.currentInputReport ? &*device->profile.currentInputReport : nullptr;
    } else if (const auto held = device->profile.featureReports.find(buffer[0]);
               held != device->profile.featureReports.end()) {
        report = &held->second;
    }
    if (report == nullptr || report->empty()) {
        return ReportRequestStatus::Refused;
    }
    // A short buffer gets the start of the report and still Done: 9 bytes held and room for 8 give
    // bytes = 8.
    bytes = std::min(report->size(), buffer.size());
    std::copy_n(report->begin(), bytes, buffer.begin());
    return ReportRequestStatus::Done;
}

ReportRequestStatus SimulatedChannel::setReport(ReportKind kind,
                                                std::span<const std::uint8_t> report) {
    std::lock_guard lock(system_->mutex);
    auto* device = system_->find(device_);
    if (kind != ReportKind::Feature) {
        return ReportRequestStatus::Unsupported;
    }
    if (mode_ == OpenMode::QueryOnly || !device->present || report.empty()) {
        return ReportRequestStatus::Refused;
    }
    if (device->faults.unresponsive) {
        return ReportRequestStatus::NoAnswer;
    }
    // Only a report number the profile already holds can be set; a new one is refused, not added.
    const auto held = device->profile.featureReports.find(report[0]);
    if (held == device->profile.featureReports.end()) {
        return ReportRequestStatus::Refused;
    }
    // Replaces the whole stored report, number byte and length included, so the next getReport for
    // this number returns exactly these bytes.
    held->second.assign(report.begin(), report.end());
    return ReportRequestStatus::Done;
}

bool SimulatedChannel::readReportDescriptor(std::vector<std::uint8_t>& out) {
    std::lock_guard lock(system_->mutex);
    const auto* device = system_->find(device_);
    if (!device->present || device->profile.reportDescriptor.empty()) {
        return false;
    }
    out = device->profile.reportDescriptor;
    return true;
}

bool SimulatedChannel::reportDescriptorRebuilt() const {
    return system_->lookAtDevice(device_, [](const SimulatedDevice& device) {
        return device.profile.reportDescriptorRebuilt;
    });
}

std::size_t SimulatedChannel::queuedReportCapacity() const {
    return system_->lookAtDevice(
        device_, [](const SimulatedDevice& device) { return device.profile.queuedReportCapacity; });
}

bool SimulatedChannel::readSystemNames(SystemNames& out) {
    std::lock_guard lock(system_->mutex);
    const auto* device = system_->find(device_);
    if (!device->present || !device->profile.systemNames) {
        return false;
    }
    out = *device->profile.systemNames;
    return true;
}

ReadResult SimulatedChannel::readReport(std::span<std::uint8_t> buffer,
                                        std::chrono::milliseconds slice) {
    std::unique_lock lock(system_->mutex);
    // Must come before the lookup: a channel in another mode has no reader, and at() would throw.
    if (mode_ != OpenMode::ReadWrite) {
        return {ReadStatus::Failed, 0, system_error::kAccessDenied};
    }
    // The reference stays good through the wait below, as a std::map keeps its elements in place
    // while other channels add or erase theirs.
    auto& reader = system_->readers.at(reader_);
    reader.reading = true;
    const auto* device = system_->find(device_);
    // What ends the wait. An unresponsive device hides its queued reports without dropping them,
    // but a wake, an unplug or a read error still gets through.
    const auto ready = [&] {
        return reader.woken || !device->present || device->faults.readError ||
               (!device->faults.unresponsive && !reader.queue.empty());
    };
    // A zero slice only looks: a timed wait that has run out already may still sleep
    // until the timer fires, which a take of what is queued must never do.
    if (slice.count() > 0 ? !system_->changed.wait_for(lock, slice, ready) : !ready()) {
        return {ReadStatus::TimedOut, 0, 0};
    }
    // A wake goes ahead of everything else and is used up here. Reports in the queue stay for the
    // next read, and several wakes before one read count as one.
    if (reader.woken) {
        reader.woken = false;
        return {ReadStatus::Woken, 0, 0};
    }
    if (!device->present) {
        return {ReadStatus::Failed, 0, system_error::kDeviceNotConnected};
    }
    // This fault stays set and fails each read until it is cleared, whereas an error in the queue
    // below fails just the read that takes it.
    if (device->faults.readError) {
        return {ReadStatus::Failed, 0, *device->faults.readError};
    }
    // With the other causes ruled out, ready() can only have held because the queue has an entry,
    // and the mutex has been held since, so front() is valid.
    QueuedRead read = std::move(reader.queue.front());
    reader.queue.pop_front();
    if (read.error) {
        return {ReadStatus::Failed, 0, *read.error};
    }
    // The entry has left the queue already, so what does not fit the buffer is lost.
    const std::size_t size = std::min(read.report.size(), buffer.size());
    std::copy_n(read.report.begin(), size, buffer.begin());
    return {ReadStatus::Completed, size, 0};
}

void SimulatedChannel::wake() {
    {
        // Setting the flag under the mutex means a reader cannot miss it between testing ready()
        // and falling asleep. A channel without a queue finds no reader and sets nothing.
        std::lock_guard lock(system_->mutex);
        const auto found = system_->readers.find(reader_);
        if (found != system_->readers.end()) {
            found->second.woken = true;
        }
    }
    system_->changed.notify_all();
}

bool SimulatedChannel::writeReport(std::span<const std::uint8_t> report, std::uint32_t& written) {
    std::unique_lock lock(system_->mutex);
    auto* device = system_->find(device_);
    written = 0;
    // Counted before the tests below, so attempts that fail are included.
    if (mode_ != OpenMode::QueryOnly) {
        ++device->counters.writeAttempts;
    }
    if (mode_ == OpenMode::QueryOnly || !device->present || device->faults.writeFails ||
        device->faults.unresponsive) {
        return false;
    }
    if (device->faults.writesBlocked) {
        // Both counts go up before the notify, so a thread waiting for a write to block sees it.
        // From here on, opening or closing any channel of the system waits.
        ++device->counters.blockedWrites;
        ++system_->blockedWrites;
        system_->changed.notify_all();
        // An unplug ends the wait too; otherwise the write would hold up every open and close
        // until the fault was cleared.
        system_->changed.wait(lock,
                              [&] { return !device->faults.writesBlocked || !device->present; });
        --device->counters.blockedWrites;
        --system_->blockedWrites;
        // Lets opens and closes go on once the total is back to 0. It comes before the presence
        // test, so a write that fails by unplugging releases them as well.
        system_->changed.notify_all();
        if (!device->present) {
            return false;
        }
    }
    device->written.emplace_back(report.begin(), report.end());
    written = static_cast<std::uint32_t>(report.size());
    return true;
}

StringStatus SimulatedChannel::readString(StringRequest request, std::span<char16_t> buffer) {
    std::unique_lock lock(system_->mutex);
    auto* device = system_->find(device_);
    ++device->counters.stringRequests;
    system_->holdWhile(
        lock, [&] { return device->faults.stringsBlocked && device->present; },
        device->counters.blockedStrings);
    // Tested after the hold, because the device may have been unplugged during it.
    if (!device->present || device->faults.unresponsive) {
        return StringStatus::Refused;
    }
    if (device->faults.stringsUnanswered) {
        return StringStatus::NoAnswer;
    }
    const std::optional<std::u16string> text = requestedString(device->profile, request);
    if (!text) {
        return StringStatus::Refused;
    }
    // Text that fills the buffer gets no terminator: 5 units in a buffer of 5 end without one,
    // while in a buffer of 8 index 5 becomes zero.
    const std::size_t size = std::min(text->size(), buffer.size());
    std::copy_n(text->begin(), size, buffer.begin());
    if (size < buffer.size()) {
        buffer[size] = u'\0';
    }
    return StringStatus::Answered;
}

}  // namespace hid::sim
