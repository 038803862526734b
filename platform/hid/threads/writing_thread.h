#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hid/hid_backend.h"
#include "platform/hid/threads/detachable_thread.h"

namespace hid {

// The writing thread of one device. It opens a channel of its own and writes the output
// reports queued on it one at a time, so a device that stops taking output reports holds up
// this thread and never the one that queued them. Owned by the device object; made, fed and
// stopped on the main thread.
class WritingThread {
public:
    // Starts the thread, which opens its channel with `open` before its first write and again
    // for a later report while it has none.
    explicit WritingThread(ChannelOpener open);
    WritingThread(const WritingThread&) = delete;
    WritingThread& operator=(const WritingThread&) = delete;
    // stop(waits::kStop) if stop() was not called.
    ~WritingThread();

    // Main thread, returns at once. Queues `report` (report-ID byte first, not empty) behind
    // the reports already queued. Each report carries the whole state of its report ID: one of
    // the same ID still waiting is dropped, so while the device does not take reports only
    // the newest of each ID waits, and reports reach the device in the order they were queued
    // in. The write's result is not reported. Nothing is queued after stop().
    void queue(std::vector<std::uint8_t> report);

    // Main thread. Lets the thread write what is still queued while `bound` lasts, then starts
    // no more writes. Waits at most `bound`: a thread the system still holds in an open, a
    // write or a close (Linux keeps a write a board does not take for up to 5 s, and closing
    // any hidraw node waits for it) ends on its own once the system gives the call back, and
    // closes its channel itself.
    void stop(std::chrono::milliseconds bound);

    // Shared with the thread, which may outlive this object after a stop.
    struct State;

private:
    std::shared_ptr<State> state_;
    DetachableThread thread_;
};

}  // namespace hid
