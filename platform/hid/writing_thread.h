#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/hid/hid_backend.h"

namespace hid {

// The writing thread of one device. It writes the output reports queued on it one at a time
// on a channel of its own, so a device that stops taking output reports holds up this thread
// and never the one that queued them. Owned by the device object; made, fed and stopped on
// the main thread.
class WritingThread {
public:
    // How long stop() waits at most for the reports still queued and a write the system holds.
    // A device that takes its reports finishes a write within its polling interval, a few
    // milliseconds; one that does not keeps the system waiting for its USB timeout (5 s on
    // Linux, where such a write cannot be interrupted either). A quarter of a second lets the
    // first finish with room to spare and keeps a release of the second from feeling like a
    // hang.
    static constexpr std::chrono::milliseconds kStopWait{250};

    // Starts the thread; `channel` is open for reading and writing.
    explicit WritingThread(std::unique_ptr<HidChannel> channel);
    WritingThread(const WritingThread&) = delete;
    WritingThread& operator=(const WritingThread&) = delete;
    // Stops the thread with kStopWait if stop() was not called.
    ~WritingThread();

    // Main thread. Queues `report` (report-ID byte first, not empty) behind the reports
    // already queued. Each report is taken to carry the whole state of its report ID: one of
    // the same ID still waiting is dropped, so while the device does not take reports only
    // the newest of each ID waits, and reports reach the device in the order they were queued
    // in. The write's result is not reported. Nothing is queued after stop().
    void queue(std::vector<std::uint8_t> report);

    // Main thread. Lets the thread write what is still queued while `bound` lasts, then starts
    // no more writes. Returns once the thread has ended, and at the latest after `bound`
    // while the system still holds a write: the thread is then left to end on its own when
    // the system gives that write back, and only then closes its channel and `closeAfter`,
    // since on some systems closing any channel of the device waits for a write in progress
    // (Linux hidraw). Otherwise `closeAfter` and the channel are closed when stop() returns.
    void stop(std::chrono::milliseconds bound,
              std::vector<std::unique_ptr<HidChannel>> closeAfter = {});

    // Shared with the thread, which may outlive this object after a stop.
    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace hid
