/*
 * Drives one SimulatedSystem from two sides: tests plug devices, queue reads and switch faults,
 * while a controller lists, describes, opens and watches devices through the HidBackend interface.
 * The backend keeps no state beyond its shared pointer to that system, so other handles,
 * subscriptions and channels all act on the same devices. Code here that touches the system
 * directly does so under its mutex, then wakes waiting threads or broadcasts once the lock is
 * released. A device is known to tests by its DeviceId, but describeDevice and open find it by the
 * instanceId from the listing.
 */
#include "platform/hid/sim/simulated_backend.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/hid/sim/simulated_channel.h"
#include "platform/hid/text/unicode_text.h"

namespace hid::sim {
namespace {

// Broadcasts reach the watcher until this is destroyed.
class SimulatedSubscription final : public Subscription {
public:
    // The flag serves as the identity of one watcher entry: watchDeviceChanges puts the same
    // pointer into the system's list and in here.
    SimulatedSubscription(std::shared_ptr<SimulatedSystem> system, std::shared_ptr<bool> alive)
        : system_(std::move(system)), alive_(std::move(alive)) {}
    ~SimulatedSubscription() override {
        std::lock_guard lock(system_->mutex);
        // Compares the pointers, not the bools they point to. Two subscriptions with the same main
        // thread still hold different flags, so ending one leaves the other registered.
        std::erase_if(system_->watchers,
                      [&](const ChangeWatcher& watcher) { return watcher.alive == alive_; });
    }

private:
    // Keeps the system alive, so the destructor can still lock its mutex when the backend that
    // made the subscription is gone.
    std::shared_ptr<SimulatedSystem> system_;
    std::shared_ptr<bool> alive_;
};

}  // namespace

SimulatedBackend::SimulatedBackend() : system_(std::make_shared<SimulatedSystem>()) {}

SimulatedBackend::SimulatedBackend(std::shared_ptr<SimulatedSystem> system)
    : system_(std::move(system)) {}

SimulatedBackend::~SimulatedBackend() = default;

std::shared_ptr<SimulatedBackend> SimulatedBackend::sharedHandle() const {
    // Plain new, because std::make_shared cannot reach the private constructor.
    return std::shared_ptr<SimulatedBackend>(new SimulatedBackend(system_));
}

SimulatedBackend::DeviceId SimulatedBackend::plug(DeviceProfile profile) {
    DeviceId id;
    {
        std::lock_guard lock(system_->mutex);
        // Incremented before use: with a count starting at 0 the first device gets 1, which leaves
        // 0 free for open() to mean that no device was found.
        id = ++system_->plugCount;
        // Id 3 gives "/sim/hid3" here and "sim-instance-3" below. A path set by the test is kept
        // as it is, so two devices may share a path while their instance ids still differ.
        if (profile.path.empty()) {
            profile.path = "/sim/hid" + std::to_string(id);
        }
        SimulatedDevice device;
        device.instanceId = "sim-instance-" + std::to_string(id);
        device.profile = std::move(profile);
        system_->devices.emplace(id, std::move(device));
    }
    // Comes after the device is in the map and the lock is released, so a watcher that lists
    // devices in response finds the new one.
    system_->broadcastAll();
    return id;
}

// The entry stays in the map and is only marked absent, so writtenReports and writeAttemptCount
// still answer for it. An unknown id changes no device but still sends the broadcast.
void SimulatedBackend::unplug(DeviceId id) {
    {
        std::lock_guard lock(system_->mutex);
        if (auto* device = system_->find(id)) {
            device->present = false;
        }
    }
    // Lets threads waiting on the system look again and see that the device is gone.
    system_->changed.notify_all();
    system_->broadcastAll();
}

void SimulatedBackend::broadcast() {
    system_->broadcastAll();
}

// Sends no broadcast: watchers hear nothing of the switch until broadcast(), plug() or unplug() is
// called.
void SimulatedBackend::setServicesPresent(bool present) {
    std::lock_guard lock(system_->mutex);
    system_->servicesPresent = present;
}

void SimulatedBackend::sendInputReport(DeviceId id, std::vector<std::uint8_t> report) {
    queueRead(id, std::move(report), std::nullopt);
}

void SimulatedBackend::sendReadError(DeviceId id, std::uint32_t error) {
    queueRead(id, {}, error);
}

// Reports and errors share one queue per reader, so a report, an error and a second report are met
// in that order. A reader registered later gets none of them, and for an unknown or absent device
// the read is dropped.
void SimulatedBackend::queueRead(DeviceId id, std::vector<std::uint8_t> report,
                                 std::optional<std::uint32_t> error) {
    const QueuedRead read{std::move(report), error};
    {
        std::lock_guard lock(system_->mutex);
        const auto* device = system_->find(id);
        if (!device || !device->present) {
            return;
        }
        for (auto& [key, reader] : system_->readers) {
            if (reader.device == id) {
                // Copied, not moved: with two readers on the device, each takes the report from
                // its own queue.
                reader.queue.push_back(read);
            }
        }
    }
    system_->changed.notify_all();
}

std::vector<std::vector<std::uint8_t>> SimulatedBackend::writtenReports(DeviceId id) const {
    std::lock_guard lock(system_->mutex);
    const auto* device = system_->find(id);
    // The list is copied while the lock is held, so the caller can examine it while further writes
    // arrive. An unknown id gives an empty list.
    return device ? device->written : std::vector<std::vector<std::uint8_t>>{};
}

int SimulatedBackend::writeAttemptCount(DeviceId id) const {
    std::lock_guard lock(system_->mutex);
    const auto* device = system_->find(id);
    return device ? device->counters.writeAttempts : 0;
}

// Unlike sendReadError, which queues a single failure, this stays set on the device until it is
// called again with nullopt.
void SimulatedBackend::setReadError(DeviceId id, std::optional<std::uint32_t> error) {
    system_->changeDevice(id, [&](SimulatedDevice& device) { device.faults.readError = error; });
}

void SimulatedBackend::setWriteFails(DeviceId id, bool fails) {
    system_->changeDevice(id, [&](SimulatedDevice& device) { device.faults.writeFails = fails; });
}

void SimulatedBackend::setCurrentInputReport(DeviceId id,
                                             std::optional<std::vector<std::uint8_t>> report) {
    // The answer lives in the profile, not among the faults, and is replaced as a whole; nullopt
    // makes the device stop answering.
    system_->changeDevice(id, [&](SimulatedDevice& device) {
        device.profile.currentInputReport = std::move(report);
    });
}

std::map<std::uint8_t, std::vector<std::uint8_t>> SimulatedBackend::featureReports(
    DeviceId id) const {
    return system_->lookAtDevice(
        id, [](const SimulatedDevice& device) { return device.profile.featureReports; });
}

void SimulatedBackend::setUnresponsive(DeviceId id, bool unresponsive) {
    system_->changeDevice(
        id, [&](SimulatedDevice& device) { device.faults.unresponsive = unresponsive; });
}

void SimulatedBackend::setWritesBlocked(DeviceId id, bool blocked) {
    system_->changeDevice(id,
                          [&](SimulatedDevice& device) { device.faults.writesBlocked = blocked; });
}

int SimulatedBackend::blockedWriteCount(DeviceId id) const {
    return system_->lookAtDevice(
        id, [](const SimulatedDevice& device) { return device.counters.blockedWrites; });
}

int SimulatedBackend::stringRequestCount(DeviceId id) const {
    return system_->lookAtDevice(
        id, [](const SimulatedDevice& device) { return device.counters.stringRequests; });
}

int SimulatedBackend::openChannelCount(DeviceId id) const {
    return system_->lookAtDevice(
        id, [](const SimulatedDevice& device) { return device.counters.openChannels; });
}

int SimulatedBackend::reportOpenCount(DeviceId id) const {
    return system_->lookAtDevice(
        id, [](const SimulatedDevice& device) { return device.counters.reportOpens; });
}

// Counts reader entries whose `reading` flag is set, so a channel that is open but has not begun
// reading is left out. Whether the device is still present is not looked at.
int SimulatedBackend::readingChannelCount(DeviceId id) const {
    std::lock_guard lock(system_->mutex);
    return static_cast<int>(std::count_if(
        system_->readers.begin(), system_->readers.end(),
        [&](const auto& entry) { return entry.second.device == id && entry.second.reading; }));
}

int SimulatedBackend::readingChannelCount() const {
    std::lock_guard lock(system_->mutex);
    return static_cast<int>(std::count_if(system_->readers.begin(), system_->readers.end(),
                                          [](const auto& entry) { return entry.second.reading; }));
}

void SimulatedBackend::setOpensBlocked(bool blocked) {
    {
        std::lock_guard lock(system_->mutex);
        system_->opensBlocked = blocked;
    }
    // An open held by the flag must be woken to look at it again; clearing the flag alone would
    // leave it asleep.
    system_->changed.notify_all();
}

int SimulatedBackend::blockedOpenCount() const {
    std::lock_guard lock(system_->mutex);
    return system_->blockedOpens;
}

void SimulatedBackend::setStringsBlocked(DeviceId id, bool blocked) {
    system_->changeDevice(id,
                          [&](SimulatedDevice& device) { device.faults.stringsBlocked = blocked; });
}

void SimulatedBackend::setStringsUnanswered(DeviceId id, bool unanswered) {
    system_->changeDevice(
        id, [&](SimulatedDevice& device) { device.faults.stringsUnanswered = unanswered; });
}

int SimulatedBackend::blockedStringCount(DeviceId id) const {
    return system_->lookAtDevice(
        id, [](const SimulatedDevice& device) { return device.counters.blockedStrings; });
}

bool SimulatedBackend::servicesPresent() const {
    std::lock_guard lock(system_->mutex);
    return system_->servicesPresent;
}

std::vector<ListedDevice> SimulatedBackend::listDevices() {
    std::lock_guard lock(system_->mutex);
    std::vector<ListedDevice> listed;
    // A system without services lists nothing, just as one without devices does; servicesPresent()
    // tells the two apart.
    if (!system_->servicesPresent) {
        return listed;
    }
    for (const auto& [id, device] : system_->devices) {
        if (device.present) {
            listed.push_back({device.instanceId, device.profile.path});
        }
    }
    return listed;
}

std::optional<DeviceDetails> SimulatedBackend::describeDevice(const ListedDevice& listed) {
    std::lock_guard lock(system_->mutex);
    for (const auto& [key, device] : system_->devices) {
        // A listing can be older than an unplug, so a matching device that is no longer present is
        // passed over and the result is nullopt.
        if (device.instanceId != listed.instanceId || !device.present) {
            continue;
        }
        const DeviceProfile& profile = device.profile;
        DeviceDetails details;
        // Unreadable attributes do not fail the call: they keep their initial values and the other
        // details are still filled in.
        if (profile.attributesReadable) {
            details.attributes = profile.attributes;
        }
        details.bus = profile.systemNames ? profile.systemNames->bus : std::uint16_t{0};
        details.interfaceNumber = profile.interfaceNumber;
        // Taken from the profile, so this does not add to the device's stringRequests counter.
        details.manufacturer = utf8FromUtf16(profile.manufacturer.value_or(u""));
        details.product = utf8FromUtf16(profile.product.value_or(u""));
        details.serialNumber = utf8FromUtf16(profile.serialNumber.value_or(u""));
        details.reportDescriptor = profile.reportDescriptor;
        details.reportDescriptorRebuilt = profile.reportDescriptorRebuilt;
        return details;
    }
    return std::nullopt;
}

std::unique_ptr<HidChannel> SimulatedBackend::open(const ListedDevice& listed, OpenMode mode,
                                                   OpenRefusal& refusal) {
    // Set first so that every null return carries a reason; a refused read/write open replaces it
    // with the profile's own, and success with None.
    refusal = OpenRefusal::Other;
    DeviceId id = 0;
    {
        std::unique_lock lock(system_->mutex);
        // The hold comes before the search, so a device unplugged while the open was held is not
        // opened afterwards.
        system_->holdWhile(
            lock, [&] { return system_->opensBlocked; }, system_->blockedOpens);
        for (const auto& [key, device] : system_->devices) {
            if (device.instanceId == listed.instanceId && device.present) {
                const bool allowed = mode == OpenMode::ReadWrite   ? device.profile.opensReadWrite
                                     : mode == OpenMode::WriteOnly ? device.profile.opensWriteOnly
                                                                   : device.profile.opensQueryOnly;
                // For device 3 with opensReadWrite false, a ReadWrite open leaves id at 0 and
                // takes readWriteRefusal, while a WriteOnly open can still yield 3. A refused
                // WriteOnly or query-only open keeps Other.
                id = allowed ? key : 0;
                if (!allowed && mode == OpenMode::ReadWrite) {
                    refusal = device.profile.readWriteRefusal;
                }
            }
        }
    }
    if (id == 0) {
        return nullptr;
    }
    refusal = OpenRefusal::None;
    // The channel gets the id and the shared system rather than a pointer to the device entry, and
    // is made after the lock is released.
    return std::make_unique<SimulatedChannel>(system_, id, mode);
}

std::unique_ptr<Subscription> SimulatedBackend::watchDeviceChanges(
    MainThread& mainThread, std::function<void()> broadcast) {
    auto alive = std::make_shared<bool>(true);
    {
        std::lock_guard lock(system_->mutex);
        // The main thread is kept as a plain pointer, so it must outlive the returned
        // subscription, whose destruction removes this entry.
        system_->watchers.push_back({&mainThread, std::move(broadcast), alive});
    }
    return std::make_unique<SimulatedSubscription>(system_, alive);
}

}  // namespace hid::sim
