#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/hid/hid_backend.h"
#include "platform/hid/main_thread.h"

namespace hid {

class TJvHidDevice;
class TJvHidDeviceController;

// The reading thread of one claimed device. It keeps one read pending at a time; once a report
// has come, it takes the reports the system already holds as well (up to
// ReportBatch::kMaxEntries), hands them to the main thread as one batch and waits until their
// handlers have returned. Owned by the device object; made and stopped on the main thread.
class ReadingThread {
public:
    ReadingThread(TJvHidDeviceController& controller, TJvHidDevice& device,
                  std::unique_ptr<HidChannel> channel, std::size_t reportLength,
                  std::chrono::milliseconds slice, MainThread& mainThread);
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;
    // Stops the thread if stop() was not called.
    ~ReadingThread();

    // Main thread. The device is gone: deliver nothing read from now on and stop reading.
    // A batch already waiting for the main thread is still delivered.
    void detach();

    // Main thread. Wakes and joins the thread and hands out a batch that was still waiting for
    // the main thread; when the stop comes from one of that batch's handlers, the rest of the
    // batch is dropped (and counted) instead. No delivery of this thread happens after it
    // returns. Returns what the first handler run during the stop threw, so the caller can
    // finish its own clean-up first.
    std::exception_ptr stop();

    // Main thread, after stop(). Hands the channel to the caller, who decides when it may
    // close; otherwise it closes with this object.
    std::unique_ptr<HidChannel> takeChannel() { return std::move(channel_); }

    // Shared with calls queued on the main thread, which may run after the stop.
    struct Exchange;

private:
    void run();
    // Reads one batch into the exchange's storage; true when it ends with a failed read.
    bool readBatch();

    std::shared_ptr<Exchange> exchange_;
    std::unique_ptr<HidChannel> channel_;
    // The delivery, bound once: a report posts it without making anything.
    std::unique_ptr<RepeatedCall> deliverCall_;
    std::chrono::milliseconds slice_;
    std::thread thread_;
};

}  // namespace hid
