#include "platform/hid/threads/reading_thread.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "platform/hid/devices/device_waits.h"

namespace hid {

struct ReadingThread::Exchange {
    BatchEntryDelivery deliverEntry;
    // The owner's tally of reports dropped by a release; shared, as a handler may destroy the
    // owner while its batch is handed out.
    std::shared_ptr<std::uint64_t> droppedReports;

    // What the two threads tell each other, in one word: the report path takes no lock unless
    // the reading thread really has to sleep.
    static constexpr std::uint32_t kBatchWaiting = 1;   // `batch` is the main thread's
    static constexpr std::uint32_t kStopRequested = 2;  // the thread ends at its next look
    static constexpr std::uint32_t kDetached = 4;       // the device is gone; nothing is delivered
    static constexpr std::uint32_t kAsleep = 8;         // the thread sleeps on `changed`
    static constexpr int kYieldsBeforeSleep = 4;
    std::atomic<std::uint32_t> state{0};

    // Every sleep of the reading thread: for the handlers' return, for its stop once detached,
    // between failing reads.
    std::mutex mutex;
    std::condition_variable changed;

    // The channel while the thread reads on it, so that stops and detaches can wake it. Under
    // `mutex`; the thread opens and closes it outside, where the system may hold it.
    HidChannel* reading = nullptr;
    // Set once, when the channel is open and the thread may read on it.
    std::atomic<bool> begun{false};

    // Main thread only.
    bool closed = false;             // stopped: nothing more is handed out
    bool delivering = false;         // a handler of the batch runs right now
    std::size_t nextEntry = 0;       // the batch's first entry not yet handed out
    RepeatedCall* resume = nullptr;  // posts deliver() again; cleared by stop()

    // The reading thread fills `batch` while kBatchWaiting is clear; the main thread hands it
    // out while the flag is set.
    ReportBatch batch;

    Exchange(BatchEntryDelivery deliver, std::shared_ptr<std::uint64_t> dropped,
             std::size_t reportLength)
        : deliverEntry(std::move(deliver)),
          droppedReports(std::move(dropped)),
          batch(reportLength) {}

    bool has(std::uint32_t flag) const {
        return (state.load(std::memory_order_acquire) & flag) != 0;
    }

    // Sets `flag` and wakes every wait it may end.
    void raise(std::uint32_t flag) {
        {
            // A slow wait between its look at the flag and its sleep must not miss it.
            std::lock_guard lock(mutex);
            state.fetch_or(flag, std::memory_order_acq_rel);
        }
        changed.notify_all();
    }

    // Reading thread: true when the thread may read on `channel`, false once a stop came.
    bool beginReading(HidChannel& channel) {
        std::lock_guard lock(mutex);
        if (has(kStopRequested)) {
            return false;
        }
        reading = &channel;
        begun.store(true, std::memory_order_release);
        return true;
    }

    void endReading() {
        {
            std::lock_guard lock(mutex);
            reading = nullptr;
        }
        changed.notify_all();
    }

    // Main thread: makes a read in progress return at once.
    void wakeReader() {
        std::lock_guard lock(mutex);
        if (reading != nullptr) {
            reading->wake();
        }
    }

    // Main thread, after a stop was raised: returns once the thread reads no more. Prompt: a
    // woken read returns at once, and a thread still opening never starts reading.
    void waitUntilNotReading() {
        std::unique_lock lock(mutex);
        if (reading != nullptr) {
            reading->wake();
        }
        changed.wait(lock, [&] { return reading == nullptr; });
    }

    // Reading thread: hands the batch over unless a stop or detach came first. Returns the
    // flag that stood in the way, or 0 once the batch waits for the main thread.
    std::uint32_t offerBatch() {
        std::uint32_t seen = state.load(std::memory_order_relaxed);
        do {
            if ((seen & (kStopRequested | kDetached)) != 0) {
                return seen & (kStopRequested | kDetached);
            }
        } while (!state.compare_exchange_weak(seen, seen | kBatchWaiting, std::memory_order_release,
                                              std::memory_order_relaxed));
        return 0;
    }

    static bool handedBack(std::uint32_t seen) {
        return (seen & kBatchWaiting) == 0 || (seen & kStopRequested) != 0;
    }

    // Reading thread: returns once the handlers have returned or a stop came; true for the stop.
    bool waitUntilDelivered() {
        // Often the handlers are done by the time this thread has yielded a few times (on one
        // CPU the main thread runs meanwhile): then it neither sleeps nor needs waking.
        for (int i = 0; i < kYieldsBeforeSleep; ++i) {
            const std::uint32_t seen = state.load(std::memory_order_acquire);
            if (handedBack(seen)) {
                return (seen & kStopRequested) != 0;
            }
            std::this_thread::yield();
        }
        std::unique_lock lock(mutex);
        // Said before the last look, so the main thread either is seen done here or sees the
        // sleeper and wakes it.
        std::uint32_t seen = state.fetch_or(kAsleep, std::memory_order_acq_rel) | kAsleep;
        while (!handedBack(seen)) {
            changed.wait(lock);
            seen = state.load(std::memory_order_acquire);
        }
        seen = state.fetch_and(~kAsleep, std::memory_order_acq_rel);
        return (seen & kStopRequested) != 0;
    }

    // Main thread: hands the waiting batch out, entry by entry in reading order, and lets the
    // reading thread go on once the last handler has returned. A handler that throws leaves
    // the rest of the batch for a call posted again; a release that begins during a handler
    // (from it, or from a loop nested in it) drops the rest.
    void deliver() {
        if (closed || delivering || !has(kBatchWaiting)) {
            return;
        }
        delivering = true;
        struct Done {
            Exchange& exchange;
            ~Done() {
                exchange.delivering = false;
                if (exchange.closed) {
                    *exchange.droppedReports += exchange.batch.size() - exchange.nextEntry;
                    exchange.nextEntry = exchange.batch.size();
                } else if (exchange.nextEntry < exchange.batch.size()) {
                    // Only a handler that threw gets here: the batch stays the main thread's.
                    if (exchange.resume != nullptr) {
                        exchange.resume->post();
                    }
                    return;
                }
                exchange.nextEntry = 0;
                exchange.handBack();
            }
        } done{*this};
        while (nextEntry < batch.size() && !closed) {
            const std::size_t index = nextEntry++;
            const ReportBatch::Entry& entry = batch.entry(index);
            deliverEntry(entry, {batch.report(index), entry.bytes});
        }
    }

    // Main thread: the batch is the reading thread's again; only a sleeping reading thread
    // costs a lock and a wake-up.
    void handBack() {
        const std::uint32_t before = state.fetch_and(~kBatchWaiting, std::memory_order_acq_rel);
        if ((before & kAsleep) != 0) {
            // Once the lock is ours, the sleeper is inside its wait.
            { std::lock_guard lock(mutex); }
            changed.notify_all();
        }
    }
};

ReadingThread::ReadingThread(ChannelOpener open, std::size_t reportLength,
                             std::chrono::milliseconds slice, MainThread& mainThread,
                             BatchEntryDelivery deliver,
                             std::shared_ptr<std::uint64_t> droppedReports)
    : exchange_(
          std::make_shared<Exchange>(std::move(deliver), std::move(droppedReports), reportLength)),
      // Shares the exchange: a handler may release its own device while the call runs.
      deliverCall_(mainThread.bindRepeatedCall([shared = exchange_] { shared->deliver(); })),
      slice_(slice),
      // Holds only the exchange and the opener outside run(): the system may keep this thread
      // in the open or the close after stop() has returned.
      thread_([this, exchange = exchange_, open = std::move(open)] {
          const std::unique_ptr<HidChannel> channel = open();
          if (channel && exchange->beginReading(*channel)) {
              run(*channel);
              exchange->endReading();
          }
      }) {
    exchange_->resume = deliverCall_.get();
}

bool ReadingThread::begun() const {
    return exchange_->begun.load(std::memory_order_acquire);
}

ReadingThread::~ReadingThread() {
    if (!stopped_) {
        static_cast<void>(stop(waits::kStop));
    }
}

void ReadingThread::detach() {
    exchange_->raise(Exchange::kDetached);
    exchange_->wakeReader();
}

std::exception_ptr ReadingThread::stop(std::chrono::milliseconds bound) {
    stopped_ = true;
    Exchange& exchange = *exchange_;
    exchange.raise(Exchange::kStopRequested);
    exchange.waitUntilNotReading();
    static_cast<void>(thread_.finish(bound));

    // A batch read before the stop and still waiting for the main thread is handed out here,
    // inside the release, all of it even when a handler throws; the queued call that would
    // have handed it out finds nothing to do.
    exchange.resume = nullptr;
    std::exception_ptr thrown;
    while (!exchange.closed && !exchange.delivering && exchange.has(Exchange::kBatchWaiting)) {
        try {
            exchange.deliver();
        } catch (...) {
            if (!thrown) {
                thrown = std::current_exception();
            }
        }
    }
    exchange.closed = true;
    deliverCall_.reset();
    return thrown;
}

bool ReadingThread::readBatch(HidChannel& channel) {
    ReportBatch& batch = exchange_->batch;
    batch.clear();
    // `batch` is this thread's until it is offered: read straight into it.
    const ReadResult first = channel.readReport(batch.nextSlot(), slice_);
    if (first.status == ReadStatus::Failed) {
        batch.addError(first.error);
        return true;
    }
    if (first.status != ReadStatus::Completed) {
        return false;  // slice over or woken: nothing to hand over
    }
    if (first.bytes > 0) {
        batch.addReport(first.bytes);
    }
    // What the system holds already joins the batch; one take per place, so a channel that
    // keeps completing empty reads cannot hold the batch back.
    for (std::size_t takes = 1; takes < batch.limit() && !batch.full(); ++takes) {
        const ReadResult next = channel.takeQueuedReport(batch.nextSlot());
        if (next.status == ReadStatus::Failed) {
            batch.addError(next.error);
            return true;
        }
        if (next.status != ReadStatus::Completed) {
            break;  // nothing queued, or a stop or detach wants the thread
        }
        if (next.bytes > 0) {
            batch.addReport(next.bytes);
        }
    }
    return false;
}

void ReadingThread::run(HidChannel& channel) {
    Exchange& exchange = *exchange_;
    // Reading stops while the main thread runs a batch's handlers: a batch no larger than the
    // system's queue lets the queue take what arrives meanwhile whenever the handlers keep up
    // one report at a time.
    exchange.batch.setLimit(channel.queuedReportCapacity());
    for (;;) {
        if (exchange.has(Exchange::kStopRequested)) {
            return;
        }
        if (exchange.has(Exchange::kDetached)) {
            // A detached device is not read any more; the thread only waits for its stop.
            std::unique_lock lock(exchange.mutex);
            exchange.changed.wait(lock, [&] { return exchange.has(Exchange::kStopRequested); });
            return;
        }

        const bool failed = readBatch(channel);
        if (!exchange.batch.empty()) {
            const std::uint32_t refused = exchange.offerBatch();
            if ((refused & Exchange::kStopRequested) != 0) {
                return;  // abandoned: a stop came while the reads completed
            }
            if (refused == 0) {
                deliverCall_->post();
                if (exchange.waitUntilDelivered()) {
                    return;  // stop() hands out the waiting batch itself
                }
            }
            // Detached meanwhile: the batch is dropped.
        }
        if (failed) {
            // Try again after a slice rather than spinning on a device that keeps failing.
            std::unique_lock lock(exchange.mutex);
            exchange.changed.wait_for(lock, slice_,
                                      [&] { return exchange.has(Exchange::kStopRequested); });
        }
    }
}

}  // namespace hid
