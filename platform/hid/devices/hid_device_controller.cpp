#include "platform/hid/devices/hid_device_controller.h"

#include <algorithm>
#include <utility>

#include "platform/hid/devices/device_waits.h"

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

TJvHidDeviceController::TJvHidDeviceController(std::shared_ptr<HidBackend> backend,
                                               MainThread& mainThread)
    : backend_(std::move(backend)),
      mainThread_(mainThread),
      link_(std::make_shared<MainThreadLink>(mainThread)) {
    if (!backend_->servicesPresent()) {
        return;
    }
    scanner_ = std::make_unique<JobThread>();
    // A broadcast the backend queued before the controller's end may still come.
    changeWatch_ = backend_->watchDeviceChanges(mainThread_, [this, link = link_] {
        if (link->isOpen()) {
            rescan();
        }
    });
    rescan();
}

TJvHidDeviceController::~TJvHidDeviceController() {
    link_->close();
    changeWatch_.reset();
    const waits::StopDeadline deadline;
    if (scanner_) {
        static_cast<void>(scanner_->stop(deadline.left()));
    }
    // Stop every reading thread before any object goes; a delivery that runs meanwhile may
    // still look at the list.
    for (auto& device : devices_) {
        static_cast<void>(device->stopReading(deadline));
    }
    for (auto& device : devices_) {
        device->closeChannels(deadline);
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

void TJvHidDeviceController::rescan() {
    if (rescanning_) {
        return;  // a broadcast during a rescan's handlers is covered by that rescan
    }
    if (scanPending_) {
        scanAgain_ = true;  // the list being taken may be older than the change
        return;
    }
    scanPending_ = true;
    std::vector<std::string> known;
    for (const auto& device : devices_) {
        if (device->attached_) {
            known.push_back(device->InstanceId());
        }
    }
    // The job shares the backend and the link: the system may hold it in an open past the
    // controller's end.
    scanner_->queue([backend = backend_, link = link_, this, known = std::move(known)] {
        link->post([this, scan = scanDevices(*backend, known)] { applyScan(scan); });
    });
}

void TJvHidDeviceController::applyScan(const DeviceScan& scan) {
    scanPending_ = false;
    {
        FlagScope scope(rescanning_);
        const std::vector<ListedDevice>& listed = scan.listed;
        std::vector<bool> matched(listed.size(), false);
        bool changed = std::exchange(startUpPending_, false);

        for (std::size_t i = 0; i < devices_.size();) {
            TJvHidDevice& device = *devices_[i];
            if (device.attached_) {
                const auto same = std::find_if(listed.begin(), listed.end(), [&](const auto& e) {
                    return e.instanceId == device.InstanceId();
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

        // Devices that could not be opened or identified never enter the list.
        for (std::size_t j = 0; j < listed.size(); ++j) {
            const auto identified = std::find_if(
                scan.identified.begin(), scan.identified.end(),
                [&](const auto& d) { return d.listed.instanceId == listed[j].instanceId; });
            if (matched[j] || identified == scan.identified.end()) {
                continue;
            }
            devices_.push_back(std::unique_ptr<TJvHidDevice>(new TJvHidDevice(
                *this, identified->listed, identified->attributes, identified->caps,
                identified->accessDenied, identified->readWriteRefused)));
            changed = true;
        }

        if (changed && OnDeviceChange) {
            OnDeviceChange();
        }
    }
    if (std::exchange(scanAgain_, false)) {
        rescan();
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
    const waits::StopDeadline deadline;
    const std::exception_ptr thrown = HidDev->stopReading(deadline);
    HidDev->closeChannels(deadline);

    const int index = indexOf(HidDev);
    if (index >= 0) {
        auto& slot = devices_[static_cast<std::size_t>(index)];
        std::unique_ptr<TJvHidDevice> released = std::move(slot);
        if (released->attached_) {
            slot.reset(new TJvHidDevice(*this, released->listed_, released->attributes_,
                                        released->caps_, released->accessDenied_,
                                        released->readWriteRefused_));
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
