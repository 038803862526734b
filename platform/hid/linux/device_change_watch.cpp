/*
 * Turns udev's hidraw events into bare calls of `broadcast`, which carry no device.
 * watchHidrawChanges sets up the monitor, then hands it to a HidrawChangeWatch, which has the main
 * loop call it back when the fd is readable. The caller owns the result, and destroying it ends
 * the watch.
 */
#include "platform/hid/linux/device_change_watch.h"

#include <unistd.h>

#include "platform/hid/linux/udev_handles.h"

namespace hid::hidraw {
namespace {

class HidrawChangeWatch final : public Subscription {
public:
    HidrawChangeWatch(UdevMonitorPtr monitor, std::function<void()> broadcast)
        : monitor_(std::move(monitor)), broadcast_(std::move(broadcast)) {}

    bool start(MainThread& mainThread) {
        // The callback keeps `this`, so the object must not move while fdWatch_ exists; the
        // factory therefore builds it on the heap before calling start.
        fdWatch_ = mainThread.watchReadable(udev_monitor_get_fd(monitor_.get()),
                                            [this] { drainAndBroadcast(); });
        return fdWatch_ != nullptr;
    }

private:
    void drainAndBroadcast() {
        bool changed = false;
        // The device is dropped unread, since only its arrival counts; a null one ends the loop.
        while (UdevDevicePtr device{udev_monitor_receive_device(monitor_.get())}) {
            changed = true;
        }
        if (changed) {
            broadcast_();
        }
    }

    UdevMonitorPtr monitor_;
    std::function<void()> broadcast_;
    // Declared last so the main loop stops watching before the monitor closes its fd.
    std::unique_ptr<Subscription> fdWatch_;
};

}  // namespace

const char* ueventSource(bool udevDaemonRuns) {
    return udevDaemonRuns ? "udev" : "kernel";
}

bool udevDaemonRuns() {
    return ::access("/run/udev/control", F_OK) == 0;
}

std::unique_ptr<Subscription> watchHidrawChanges(udev* context, MainThread& mainThread,
                                                 std::function<void()> broadcast) {
    UdevMonitorPtr monitor{udev_monitor_new_from_netlink(context, ueventSource(udevDaemonRuns()))};
    // The filter is added before receiving starts, so other subsystems' events don't wake the main
    // loop.
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0) {
        return nullptr;
    }
    auto watch = std::make_unique<HidrawChangeWatch>(std::move(monitor), std::move(broadcast));
    if (!watch->start(mainThread)) {
        return nullptr;
    }
    return watch;
}

}  // namespace hid::hidraw
