#include "platform/hid/sim/simulated_backend.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace hid::sim {
namespace {

// The codes the system gives for a vanished device and a failed request.
constexpr std::uint32_t kDeviceNotConnected = 1167;

class SimChannel;

}  // namespace

struct SimulatedBackend::State {
    struct Device {
        DeviceProfile profile;
        std::string instanceId;
        bool present = true;
        bool writeFails = false;
        bool unresponsive = false;
        bool writesBlocked = false;
        int blockedWrites = 0;
        bool stringsBlocked = false;
        bool stringsUnanswered = false;
        int blockedStrings = 0;
        std::optional<std::uint32_t> readError;
        std::vector<std::vector<std::uint8_t>> written;
        int stringRequests = 0;
        int openChannels = 0;
        int writeAttempts = 0;
    };
    // One read that the device has ready: a report, or a failure in its place.
    struct QueuedRead {
        std::vector<std::uint8_t> report;
        std::optional<std::uint32_t> error;
    };
    struct Reader {
        DeviceId device;
        std::deque<QueuedRead> queue;
        bool woken = false;
        bool reading = false;  // has called readReport
    };
    struct Watcher {
        MainThread* mainThread;
        std::function<void()> broadcast;
        std::shared_ptr<bool> alive;
    };

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool servicesPresent = true;
    int plugCount = 0;
    std::map<DeviceId, Device> devices;
    std::map<int, Reader> readers;  // per ReadWrite channel, as each open handle queues reports
    int nextReader = 0;
    std::vector<Watcher> watchers;
    int blockedWrites = 0;  // over all devices: they hold up every open and close
    bool opensBlocked = false;
    int blockedOpens = 0;

    // Waits, with `lock` held on `mutex`, while `blocked` holds, counting the wait in `count`.
    void holdWhile(std::unique_lock<std::mutex>& lock, const std::function<bool()>& blocked,
                   int& count) {
        if (!blocked()) {
            return;
        }
        ++count;
        changed.notify_all();
        changed.wait(lock, [&] { return !blocked(); });
        --count;
        changed.notify_all();
    }

    // Waits, with `lock` held on `mutex`, until no write is blocked.
    void waitForBlockedWrites(std::unique_lock<std::mutex>& lock) {
        changed.wait(lock, [&] { return blockedWrites == 0; });
    }

    Device* find(DeviceId id) {
        const auto found = devices.find(id);
        return found == devices.end() ? nullptr : &found->second;
    }

    // Posts one broadcast to every watcher; called without the lock held.
    void broadcastAll() {
        std::vector<Watcher> targets;
        {
            std::lock_guard lock(mutex);
            targets = watchers;
        }
        for (auto& watcher : targets) {
            watcher.mainThread->post(
                [alive = std::weak_ptr(watcher.alive), broadcast = watcher.broadcast] {
                    if (!alive.expired()) {
                        broadcast();
                    }
                });
        }
    }
};

namespace {

class SimChannel final : public HidChannel {
public:
    SimChannel(std::shared_ptr<SimulatedBackend::State> state, SimulatedBackend::DeviceId device,
               OpenMode mode)
        : state_(std::move(state)), device_(device), mode_(mode) {
        std::unique_lock lock(state_->mutex);
        state_->waitForBlockedWrites(lock);
        ++state_->find(device_)->openChannels;
        if (mode_ == OpenMode::ReadWrite) {
            reader_ = state_->nextReader++;
            state_->readers[reader_] = {device_, {}, false};
        }
    }

    ~SimChannel() override {
        std::unique_lock lock(state_->mutex);
        state_->waitForBlockedWrites(lock);
        --state_->find(device_)->openChannels;
        state_->readers.erase(reader_);
    }

    bool readAttributes(DeviceAttributes& out) override {
        std::lock_guard lock(state_->mutex);
        const auto* device = state_->find(device_);
        if (!device->present || !device->profile.attributesReadable) {
            return false;
        }
        out = device->profile.attributes;
        return true;
    }

    bool readCaps(DeviceCaps& out) override {
        std::lock_guard lock(state_->mutex);
        const auto* device = state_->find(device_);
        if (!device->present) {
            return false;
        }
        out = device->profile.caps;
        return true;
    }

    bool readInputReport(std::span<std::uint8_t> buffer, std::size_t& bytes) override {
        std::lock_guard lock(state_->mutex);
        const auto* device = state_->find(device_);
        bytes = 0;
        if (mode_ != OpenMode::ReadWrite || !device->present || device->unresponsive ||
            !device->profile.currentInputReport || buffer.empty()) {
            return false;
        }
        const auto& report = *device->profile.currentInputReport;
        bytes = std::min(report.size(), buffer.size());
        std::copy_n(report.begin(), bytes, buffer.begin());
        return bytes > 0;
    }

    bool readReportDescriptor(std::vector<std::uint8_t>& out) override {
        std::lock_guard lock(state_->mutex);
        const auto* device = state_->find(device_);
        if (!device->present || device->profile.reportDescriptor.empty()) {
            return false;
        }
        out = device->profile.reportDescriptor;
        return true;
    }

    bool reportDescriptorRebuilt() const override {
        std::lock_guard lock(state_->mutex);
        const auto* device = state_->find(device_);
        return device->profile.reportDescriptorRebuilt;
    }

    std::size_t queuedReportCapacity() const override {
        std::lock_guard lock(state_->mutex);
        return state_->find(device_)->profile.queuedReportCapacity;
    }

    bool readSystemNames(SystemNames& out) override {
        std::lock_guard lock(state_->mutex);
        const auto* device = state_->find(device_);
        if (!device->present || !device->profile.systemNames) {
            return false;
        }
        out = *device->profile.systemNames;
        return true;
    }

    ReadResult readReport(std::span<std::uint8_t> buffer,
                          std::chrono::milliseconds slice) override {
        std::unique_lock lock(state_->mutex);
        if (mode_ != OpenMode::ReadWrite) {
            return {ReadStatus::Failed, 0, 5};
        }
        auto& reader = state_->readers.at(reader_);
        reader.reading = true;
        const auto* device = state_->find(device_);
        const auto ready = [&] {
            return reader.woken || !device->present || device->readError ||
                   (!device->unresponsive && !reader.queue.empty());
        };
        // A zero slice only looks: a timed wait that has run out already may still sleep
        // until the timer fires, which a take of what is queued must never do.
        if (slice.count() > 0 ? !state_->changed.wait_for(lock, slice, ready) : !ready()) {
            return {ReadStatus::TimedOut, 0, 0};
        }
        if (reader.woken) {
            reader.woken = false;
            return {ReadStatus::Woken, 0, 0};
        }
        if (!device->present) {
            return {ReadStatus::Failed, 0, kDeviceNotConnected};
        }
        if (device->readError) {
            return {ReadStatus::Failed, 0, *device->readError};
        }
        SimulatedBackend::State::QueuedRead read = std::move(reader.queue.front());
        reader.queue.pop_front();
        if (read.error) {
            return {ReadStatus::Failed, 0, *read.error};
        }
        const std::vector<std::uint8_t>& report = read.report;
        const std::size_t size = std::min(report.size(), buffer.size());
        std::copy_n(report.begin(), size, buffer.begin());
        return {ReadStatus::Completed, size, 0};
    }

    void wake() override {
        {
            std::lock_guard lock(state_->mutex);
            const auto found = state_->readers.find(reader_);
            if (found != state_->readers.end()) {
                found->second.woken = true;
            }
        }
        state_->changed.notify_all();
    }

    bool writeReport(std::span<const std::uint8_t> report, std::uint32_t& written) override {
        std::unique_lock lock(state_->mutex);
        auto* device = state_->find(device_);
        written = 0;
        if (mode_ == OpenMode::ReadWrite) {
            ++device->writeAttempts;
        }
        if (mode_ != OpenMode::ReadWrite || !device->present || device->writeFails ||
            device->unresponsive) {
            return false;
        }
        if (device->writesBlocked) {
            ++device->blockedWrites;
            ++state_->blockedWrites;
            state_->changed.notify_all();
            state_->changed.wait(lock, [&] { return !device->writesBlocked || !device->present; });
            --device->blockedWrites;
            --state_->blockedWrites;
            state_->changed.notify_all();
            if (!device->present) {
                return false;
            }
        }
        device->written.emplace_back(report.begin(), report.end());
        written = static_cast<std::uint32_t>(report.size());
        return true;
    }

    StringStatus readString(StringRequest request, std::span<char16_t> buffer) override {
        std::unique_lock lock(state_->mutex);
        auto* device = state_->find(device_);
        ++device->stringRequests;
        state_->holdWhile(
            lock, [&] { return device->stringsBlocked && device->present; },
            device->blockedStrings);
        if (!device->present || device->unresponsive) {
            return StringStatus::Refused;
        }
        if (device->stringsUnanswered) {
            return StringStatus::NoAnswer;
        }
        const DeviceProfile& profile = device->profile;
        const std::optional<std::u16string>* text = nullptr;
        std::optional<std::u16string> indexed;
        switch (request.kind) {
            case StringKind::Manufacturer:
                text = &profile.manufacturer;
                break;
            case StringKind::Product:
                text = &profile.product;
                break;
            case StringKind::SerialNumber:
                text = &profile.serialNumber;
                break;
            case StringKind::Indexed:
                if (request.index == 0) {
                    text = &profile.languageIds;
                } else if (const auto found = profile.indexedStrings.find(request.index);
                           found != profile.indexedStrings.end()) {
                    indexed = found->second;
                    text = &indexed;
                } else {
                    text = &indexed;
                }
                break;
        }
        if (!text->has_value()) {
            return StringStatus::Refused;
        }
        const std::u16string& value = **text;
        const std::size_t size = std::min(value.size(), buffer.size());
        std::copy_n(value.begin(), size, buffer.begin());
        if (size < buffer.size()) {
            buffer[size] = u'\0';
        }
        return StringStatus::Answered;
    }

private:
    std::shared_ptr<SimulatedBackend::State> state_;
    SimulatedBackend::DeviceId device_;
    OpenMode mode_;
    int reader_ = -1;
};

class SimSubscription final : public Subscription {
public:
    SimSubscription(std::shared_ptr<SimulatedBackend::State> state, std::shared_ptr<bool> alive)
        : state_(std::move(state)), alive_(std::move(alive)) {}
    ~SimSubscription() override {
        std::lock_guard lock(state_->mutex);
        std::erase_if(state_->watchers, [&](const auto& w) { return w.alive == alive_; });
    }

private:
    std::shared_ptr<SimulatedBackend::State> state_;
    std::shared_ptr<bool> alive_;
};

}  // namespace

SimulatedBackend::SimulatedBackend() : state_(std::make_shared<State>()) {}

SimulatedBackend::SimulatedBackend(std::shared_ptr<State> state) : state_(std::move(state)) {}

SimulatedBackend::~SimulatedBackend() = default;

std::shared_ptr<SimulatedBackend> SimulatedBackend::sharedHandle() const {
    return std::shared_ptr<SimulatedBackend>(new SimulatedBackend(state_));
}

SimulatedBackend::DeviceId SimulatedBackend::plug(DeviceProfile profile) {
    DeviceId id;
    {
        std::lock_guard lock(state_->mutex);
        id = ++state_->plugCount;
        if (profile.path.empty()) {
            profile.path = "/sim/hid" + std::to_string(id);
        }
        State::Device device;
        device.instanceId = "sim-instance-" + std::to_string(id);
        device.profile = std::move(profile);
        state_->devices.emplace(id, std::move(device));
    }
    state_->broadcastAll();
    return id;
}

void SimulatedBackend::unplug(DeviceId id) {
    {
        std::lock_guard lock(state_->mutex);
        if (auto* device = state_->find(id)) {
            device->present = false;
        }
    }
    state_->changed.notify_all();
    state_->broadcastAll();
}

void SimulatedBackend::broadcast() {
    state_->broadcastAll();
}

void SimulatedBackend::setServicesPresent(bool present) {
    std::lock_guard lock(state_->mutex);
    state_->servicesPresent = present;
}

void SimulatedBackend::sendInputReport(DeviceId id, std::vector<std::uint8_t> report) {
    queueRead(id, std::move(report), std::nullopt);
}

void SimulatedBackend::sendReadError(DeviceId id, std::uint32_t error) {
    queueRead(id, {}, error);
}

void SimulatedBackend::queueRead(DeviceId id, std::vector<std::uint8_t> report,
                                 std::optional<std::uint32_t> error) {
    const State::QueuedRead read{std::move(report), error};
    {
        std::lock_guard lock(state_->mutex);
        const auto* device = state_->find(id);
        if (!device || !device->present) {
            return;
        }
        for (auto& [key, reader] : state_->readers) {
            if (reader.device == id) {
                reader.queue.push_back(read);
            }
        }
    }
    state_->changed.notify_all();
}

std::vector<std::vector<std::uint8_t>> SimulatedBackend::writtenReports(DeviceId id) const {
    std::lock_guard lock(state_->mutex);
    const auto* device = state_->find(id);
    return device ? device->written : std::vector<std::vector<std::uint8_t>>{};
}

int SimulatedBackend::writeAttemptCount(DeviceId id) const {
    std::lock_guard lock(state_->mutex);
    const auto* device = state_->find(id);
    return device ? device->writeAttempts : 0;
}

void SimulatedBackend::setReadError(DeviceId id, std::optional<std::uint32_t> error) {
    {
        std::lock_guard lock(state_->mutex);
        state_->find(id)->readError = error;
    }
    state_->changed.notify_all();
}

void SimulatedBackend::setWriteFails(DeviceId id, bool fails) {
    std::lock_guard lock(state_->mutex);
    state_->find(id)->writeFails = fails;
}

void SimulatedBackend::setCurrentInputReport(DeviceId id,
                                             std::optional<std::vector<std::uint8_t>> report) {
    std::lock_guard lock(state_->mutex);
    state_->find(id)->profile.currentInputReport = std::move(report);
}

void SimulatedBackend::setUnresponsive(DeviceId id, bool unresponsive) {
    {
        std::lock_guard lock(state_->mutex);
        state_->find(id)->unresponsive = unresponsive;
    }
    state_->changed.notify_all();
}

void SimulatedBackend::setWritesBlocked(DeviceId id, bool blocked) {
    {
        std::lock_guard lock(state_->mutex);
        state_->find(id)->writesBlocked = blocked;
    }
    state_->changed.notify_all();
}

int SimulatedBackend::blockedWriteCount(DeviceId id) const {
    std::lock_guard lock(state_->mutex);
    return state_->find(id)->blockedWrites;
}

int SimulatedBackend::stringRequestCount(DeviceId id) const {
    std::lock_guard lock(state_->mutex);
    return state_->find(id)->stringRequests;
}

int SimulatedBackend::openChannelCount(DeviceId id) const {
    std::lock_guard lock(state_->mutex);
    return state_->find(id)->openChannels;
}

int SimulatedBackend::readingChannelCount(DeviceId id) const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(std::count_if(
        state_->readers.begin(), state_->readers.end(),
        [&](const auto& entry) { return entry.second.device == id && entry.second.reading; }));
}

int SimulatedBackend::readingChannelCount() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(std::count_if(state_->readers.begin(), state_->readers.end(),
                                          [&](const auto& entry) { return entry.second.reading; }));
}

void SimulatedBackend::setOpensBlocked(bool blocked) {
    {
        std::lock_guard lock(state_->mutex);
        state_->opensBlocked = blocked;
    }
    state_->changed.notify_all();
}

int SimulatedBackend::blockedOpenCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->blockedOpens;
}

void SimulatedBackend::setStringsBlocked(DeviceId id, bool blocked) {
    {
        std::lock_guard lock(state_->mutex);
        state_->find(id)->stringsBlocked = blocked;
    }
    state_->changed.notify_all();
}

void SimulatedBackend::setStringsUnanswered(DeviceId id, bool unanswered) {
    std::lock_guard lock(state_->mutex);
    state_->find(id)->stringsUnanswered = unanswered;
}

int SimulatedBackend::blockedStringCount(DeviceId id) const {
    std::lock_guard lock(state_->mutex);
    return state_->find(id)->blockedStrings;
}

bool SimulatedBackend::servicesPresent() const {
    std::lock_guard lock(state_->mutex);
    return state_->servicesPresent;
}

std::vector<ListedDevice> SimulatedBackend::listDevices() {
    std::lock_guard lock(state_->mutex);
    std::vector<ListedDevice> listed;
    if (!state_->servicesPresent) {
        return listed;
    }
    for (const auto& [id, device] : state_->devices) {
        if (device.present) {
            listed.push_back({device.instanceId, device.profile.path});
        }
    }
    return listed;
}

std::unique_ptr<HidChannel> SimulatedBackend::open(const ListedDevice& listed, OpenMode mode,
                                                   OpenRefusal& refusal) {
    refusal = OpenRefusal::Other;
    DeviceId id = 0;
    {
        std::unique_lock lock(state_->mutex);
        state_->holdWhile(
            lock, [&] { return state_->opensBlocked; }, state_->blockedOpens);
        for (const auto& [key, device] : state_->devices) {
            if (device.instanceId == listed.instanceId && device.present) {
                const bool allowed = mode == OpenMode::ReadWrite ? device.profile.opensReadWrite
                                                                 : device.profile.opensQueryOnly;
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
    return std::make_unique<SimChannel>(state_, id, mode);
}

std::unique_ptr<Subscription> SimulatedBackend::watchDeviceChanges(
    MainThread& mainThread, std::function<void()> broadcast) {
    auto alive = std::make_shared<bool>(true);
    {
        std::lock_guard lock(state_->mutex);
        state_->watchers.push_back({&mainThread, std::move(broadcast), alive});
    }
    return std::make_unique<SimSubscription>(state_, alive);
}

}  // namespace hid::sim
