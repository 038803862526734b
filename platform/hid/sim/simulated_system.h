#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/main_loop/main_thread.h"
#include "platform/hid/sim/device_counters.h"
#include "platform/hid/sim/device_faults.h"
#include "platform/hid/sim/device_profile.h"

namespace hid::sim {

// A device's number on its simulated system: 1 for the first plug, never reused.
using DeviceId = int;

// One plugged device, present or unplugged: the channels opened on it keep its entry.
struct SimulatedDevice {
    DeviceProfile profile;
    std::string instanceId;
    bool present = true;
    DeviceFaults faults;
    DeviceCounters counters;
    std::vector<std::vector<std::uint8_t>> written;  // output reports that reached it
};

// One read that a device has ready: a report, or a failure in its place.
struct QueuedRead {
    std::vector<std::uint8_t> report;
    std::optional<std::uint32_t> error;
};

// The input queue of one read/write channel, as each open handle queues reports of its own.
struct ReportReader {
    DeviceId device = 0;
    std::deque<QueuedRead> queue;
    bool woken = false;
    bool reading = false;  // has called readReport
};

// One subscriber to device-change broadcasts.
struct ChangeWatcher {
    MainThread* mainThread = nullptr;
    std::function<void()> broadcast;
    std::shared_ptr<bool> alive;  // expires with the subscription
};

// One simulated operating system's HID services: the devices, the open channels' queues and
// the change watchers. Shared by the backends on it and by every channel, which may outlive
// the backend that opened it. Every member is read and changed with `mutex` held; whoever
// changes what a wait may depend on notifies `changed`.
struct SimulatedSystem {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool servicesPresent = true;
    int plugCount = 0;
    std::map<DeviceId, SimulatedDevice> devices;
    std::map<int, ReportReader> readers;  // by reader number, one per read/write channel
    int nextReader = 0;
    std::vector<ChangeWatcher> watchers;
    int blockedWrites = 0;  // over all devices: they hold up every open and close
    bool opensBlocked = false;
    int blockedOpens = 0;

    // The device plugged as `id`; nullptr for a number never plugged. With the lock held.
    SimulatedDevice* find(DeviceId id);
    const SimulatedDevice* find(DeviceId id) const;

    // Waits, with `lock` held on `mutex`, while `blocked` holds, counting the wait in `count`.
    void holdWhile(std::unique_lock<std::mutex>& lock, const std::function<bool()>& blocked,
                   int& count);

    // Waits, with `lock` held on `mutex`, until no write is blocked.
    void waitForBlockedWrites(std::unique_lock<std::mutex>& lock);

    // Posts one broadcast to every watcher; called without the lock held.
    void broadcastAll();

    // Changes device `id` with the lock held, then wakes every wait, as any change may end one.
    template <typename Change>
    void changeDevice(DeviceId id, Change change) {
        {
            std::lock_guard lock(mutex);
            change(*find(id));
        }
        changed.notify_all();
    }

    // What `look` makes of device `id`, read with the lock held.
    template <typename Look>
    auto lookAtDevice(DeviceId id, Look look) const {
        std::lock_guard lock(mutex);
        return look(*find(id));
    }
};

}  // namespace hid::sim
