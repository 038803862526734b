/*
 * Gives the simulated system its device lookup, its waits on the shared condition variable and its
 * broadcast to watchers.
 */
#include "platform/hid/sim/simulated_system.h"

namespace hid::sim {

SimulatedDevice* SimulatedSystem::find(DeviceId id) {
    const auto found = devices.find(id);
    return found == devices.end() ? nullptr : &found->second;
}

const SimulatedDevice* SimulatedSystem::find(DeviceId id) const {
    const auto found = devices.find(id);
    return found == devices.end() ? nullptr : &found->second;
}

void SimulatedSystem::holdWhile(std::unique_lock<std::mutex>& lock,
                                const std::function<bool()>& blocked, int& count) {
    if (!blocked()) {
        return;
    }
    // The count is raised and announced before sleeping, so another thread can wait until somebody
    // is held here.
    ++count;
    changed.notify_all();
    changed.wait(lock, [&] { return !blocked(); });
    --count;
    changed.notify_all();
}

void SimulatedSystem::waitForBlockedWrites(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [&] { return blockedWrites == 0; });
}

void SimulatedSystem::broadcastAll() {
    std::vector<ChangeWatcher> targets;
    {
        std::lock_guard lock(mutex);
        // Copied so that posting happens without the mutex held.
        targets = watchers;
    }
    for (auto& watcher : targets) {
        watcher.mainThread->post(
            [alive = std::weak_ptr(watcher.alive), broadcast = watcher.broadcast] {
                // Tested when the task runs, not when it is posted, so a subscription that ends in
                // between gets no call.
                if (!alive.expired()) {
                    broadcast();
                }
            });
    }
}

}  // namespace hid::sim
