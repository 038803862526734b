#include "platform/hid/hid_device_controller.h"

#include <algorithm>
#include <utility>

#include "platform/hid/reading_thread.h"

namespace hid {
namespace {

constexpr int kMinSleepTime = 10;
constexpr int kMaxSleepTime = 10000;

// Clears a flag when the scope ends, also by an exception from a handler.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
    ~FlagScope() { flag_ = false; }

private:
    bool& flag_;
};

}  // namespace

TJvHidDeviceController::TJvHidDeviceController(HidBackend& backend, MainThread& mainThread)
    : backend_(backend), mainThread_(mainThread), alive_(std::make_shared<bool>(true)) {
    if (!backend_.servicesPresent()) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    changeWatch_ = backend_.watchDeviceChanges(mainThread_, [this, alive] {
        if (!alive.expired()) {
            rescan(false);
        }
    });
    mainThread_.post([this, alive] {
        if (!alive.expired()) {
            rescan(true);
        }
    });
}

TJvHidDeviceController::~TJvHidDeviceController() {
    alive_.reset();
    changeWatch_.reset();
    // Stop every reading thread before any object goes; a delivery that runs meanwhile may
    // still look at the list.
    for (auto& device : devices_) {
        static_cast<void>(device->stopReading());
    }
    devices_.clear();
}

void TJvHidDeviceController::SetDevThreadSleepTime(int milliseconds) {
    if (milliseconds >= kMinSleepTime && milliseconds <= kMaxSleepTime) {
        devThreadSleepTime_ = milliseconds;
    }
}

TJvHidDevice* TJvHidDeviceController::DeviceAt(int Idx) const {
    if (Idx < 0 || Idx >= Count()) {
        return nullptr;
    }
    return devices_[static_cast<std::size_t>(Idx)].get();
}

int TJvHidDeviceController::indexOf(const TJvHidDevice* device) const {
    const auto found = std::find_if(devices_.begin(), devices_.end(),
                                    [device](const auto& entry) { return entry.get() == device; });
    return found == devices_.end() ? -1 : static_cast<int>(found - devices_.begin());
}

std::unique_ptr<TJvHidDevice> TJvHidDeviceController::makeDevice(const ListedDevice& listed) {
    OpenRefusal refusal = OpenRefusal::None;
    auto channel = backend_.open(listed, OpenMode::ReadWrite, refusal);
    const bool accessDenied = refusal == OpenRefusal::AccessDenied;
    if (!channel) {
        channel = backend_.open(listed, OpenMode::QueryOnly);
    }
    if (!channel) {
        throw EControllerError("device cannot be opened");
    }
    DeviceAttributes attributes;
    if (!channel->readAttributes(attributes)) {
        throw EControllerError("device cannot be identified");
    }
    DeviceCaps caps;
    if (!channel->readCaps(caps)) {
        caps = {};
    }
    // The channel closes here: an unclaimed device holds nothing open between uses.
    return std::unique_ptr<TJvHidDevice>(
        new TJvHidDevice(*this, listed, attributes, caps, accessDenied));
}

void TJvHidDeviceController::rescan(bool startUp) {
    if (rescanning_) {
        return;  // a broadcast during a rescan or its handlers is covered by that rescan
    }
    FlagScope scope(rescanning_);

    const std::vector<ListedDevice> listed = backend_.listDevices();
    std::vector<bool> matched(listed.size(), false);
    bool changed = startUp;

    for (std::size_t i = 0; i < devices_.size();) {
        TJvHidDevice& device = *devices_[i];
        if (device.attached_) {
            const auto same = std::find_if(listed.begin(), listed.end(), [&](const auto& entry) {
                return entry.instanceId == device.InstanceId();
            });
            const auto j = static_cast<std::size_t>(same - listed.begin());
            if (same != listed.end() && !matched[j]) {
                matched[j] = true;
                ++i;
                continue;
            }
        }
        changed = true;
        device.markUnplugged();
        if (device.claimed_) {
            ++i;  // stays until its owner releases it
        } else {
            devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    for (std::size_t j = 0; j < listed.size(); ++j) {
        if (matched[j]) {
            continue;
        }
        try {
            devices_.push_back(makeDevice(listed[j]));
            changed = true;
        } catch (const EControllerError&) {
            // Devices that cannot be opened or identified never enter the list.
        }
    }

    if (changed && OnDeviceChange) {
        OnDeviceChange();
    }
}

int TJvHidDeviceController::EnumerateDevices() {
    int visited = 0;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        TJvHidDevice* device = devices_[i].get();
        if (!device->attached_) {
            continue;
        }
        ++visited;
        bool goOn = true;
        {
            struct VisitScope {
                TJvHidDeviceController& controller;
                TJvHidDevice* device;
                ~VisitScope() {
                    // The handler may have released the device; touch it only if it is listed.
                    if (controller.indexOf(device) >= 0) {
                        device->beingVisited_ = false;
                        if (!device->claimed_) {
                            device->closeChannels();
                        }
                    }
                }
            } scope{*this, device};
            device->beingVisited_ = true;
            if (OnEnumerate) {
                goOn = OnEnumerate(device, static_cast<int>(i));
            }
        }
        if (!goOn) {
            break;
        }
    }
    return visited;
}

bool TJvHidDeviceController::ClaimDeviceAt(int Idx, TJvHidDevice*& HidDev) {
    HidDev = nullptr;
    TJvHidDevice* device = DeviceAt(Idx);
    if (!device || device->claimed_) {
        return false;
    }
    device->claimed_ = true;
    HidDev = device;
    device->startReading();
    return true;
}

void TJvHidDeviceController::ReleaseDevice(TJvHidDevice* HidDev) {
    if (!HidDev || !HidDev->claimed_ || HidDev->releasing_ || indexOf(HidDev) < 0) {
        return;
    }
    HidDev->releasing_ = true;
    // Deliveries may run here and call back into the controller, so the entry is looked up
    // again afterwards.
    const std::exception_ptr thrown = HidDev->stopReading();
    HidDev->closeChannels();

    const int index = indexOf(HidDev);
    if (index >= 0) {
        auto& slot = devices_[static_cast<std::size_t>(index)];
        std::unique_ptr<TJvHidDevice> released = std::move(slot);
        if (released->attached_) {
            slot.reset(new TJvHidDevice(*this, released->listed_, released->attributes_,
                                        released->caps_, released->accessDenied_));
        } else {
            devices_.erase(devices_.begin() + index);
        }
    }
    if (thrown) {
        // The release itself has succeeded, so its caller must not see it fail and keep a
        // pointer to the destroyed object; the handler's error reaches the main loop instead.
        mainThread_.post([thrown] { std::rethrow_exception(thrown); });
    }
}

}  // namespace hid
