#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>

#include "platform/hid/hid_backend.h"
#include "platform/hid/main_loop/main_thread.h"
#include "platform/hid/threads/detachable_thread.h"
#include "platform/hid/threads/report_batch.h"

namespace hid {

// Hands one entry of a batch to its handlers, on the main thread: the input report in `report`
// (report-ID byte first), or, where `report` is empty, a read that failed with entry.error.
// `report` is valid during the call only.
using BatchEntryDelivery =
    std::function<void(const ReportBatch::Entry& entry, std::span<const std::uint8_t> report)>;

// The reading thread of one claimed device. It opens a channel of its own and keeps one read
// pending at a time; once a report has come, it takes the reports the system already holds as
// well (up to the channel's queuedReportCapacity()), hands them to the main thread as one batch and
// waits until their handlers have returned. It closes its channel itself. Owned by the device
// object; made and stopped on the main thread.
class ReadingThread {
public:
    // Starts the thread, which opens its channel with `open`; it ends at once if none opens.
    // `deliver` gets every entry of every batch; it is bound once, here, for the thread's life.
    // Reports a release drops are added to `droppedReports`, which may outlive the thread's
    // owner.
    ReadingThread(ChannelOpener open, std::size_t reportLength, std::chrono::milliseconds slice,
                  MainThread& mainThread, BatchEntryDelivery deliver,
                  std::shared_ptr<std::uint64_t> droppedReports);
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;
    // Stops the thread if stop() was not called.
    ~ReadingThread();

    // Main thread. The device is gone: deliver nothing read from now on and stop reading.
    // A batch already waiting for the main thread is still delivered.
    void detach();

    // Main thread. Wakes the thread, waits until it has left its reading and hands out a batch
    // that was still waiting for the main thread; when the stop comes from one of that batch's
    // handlers, the rest of the batch is dropped (and counted) instead. No delivery of this
    // thread happens after it returns. Waits at most `bound` for an open or close the system
    // holds: the thread then ends on its own when the system returns. Returns what the first
    // handler run during the stop threw, so the caller can finish its own clean-up first.
    std::exception_ptr stop(std::chrono::milliseconds bound);

    // Any thread, never waits. True once the thread has opened its channel and may read: the
    // system keeps every report the device sends from then on for it.
    bool begun() const;

    // Shared with calls queued on the main thread, which may run after the stop.
    struct Exchange;

private:
    // Reads until a stop; runs only while stop() waits for it, so it may use this object.
    void run(HidChannel& channel);
    // Reads one batch into the exchange's storage; true when it ends with a failed read.
    bool readBatch(HidChannel& channel);

    std::shared_ptr<Exchange> exchange_;
    // The delivery, bound once: a report posts it without making anything.
    std::unique_ptr<RepeatedCall> deliverCall_;
    std::chrono::milliseconds slice_;
    bool stopped_ = false;
    DetachableThread thread_;
};

}  // namespace hid
