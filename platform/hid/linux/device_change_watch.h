#pragma once

#include <libudev.h>

#include <functional>
#include <memory>

#include "platform/hid/main_loop/main_thread.h"

namespace hid::hidraw {

// Which netlink source a udev monitor listens to: "udev" (events after udevd has applied its
// rules, so permissions are in place) where a udev daemon runs, else "kernel" (the kernel's own
// uevents, the only ones on systems without udevd, such as containers).
const char* ueventSource(bool udevDaemonRuns);

// True where a udev daemon runs, told by its control socket.
bool udevDaemonRuns();

// Follows add and remove of hidraw devices through a udev monitor whose fd the main loop
// watches. Each time the fd becomes readable, every queued event is taken and one broadcast
// follows, so a burst becomes one rescan. nullptr when the monitor or the watch cannot be set up.
std::unique_ptr<Subscription> watchHidrawChanges(udev* context, MainThread& mainThread,
                                                 std::function<void()> broadcast);

}  // namespace hid::hidraw
