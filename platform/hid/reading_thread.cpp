#include "platform/hid/reading_thread.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "platform/hid/device_waits.h"
#include "platform/hid/hid_device.h"
#include "platform/hid/hid_device_controller.h"

namespace hid {

struct ReadingThread::Exchange {
    TJvHidDeviceController& controller;
    TJvHidDevice& device;

    // What the two threads tell each other, in one word: the report path takes no lock unless
    // the reading thread really has to sleep.
    static constexpr std::uint32_t kReportWaiting = 1;  // `report` is the main thread's
    static constexpr std::uint32_t kStopRequested = 2;  // the thread ends at its next look
    static constexpr std::uint32_t kDetached = 4;       // the device is gone; nothing is delivered
    static constexpr std::uint32_t kAsleep = 8;         // the thread sleeps on `changed`
    static constexpr int kYieldsBeforeSleep = 4;
    std::atomic<std::uint32_t> state{0};

    // Every sleep of the reading thread: for the handler's return, for its stop once detached,
    // between failing reads.
    std::mutex mutex;
    std::condition_variable changed;

    // The channel while the thread reads on it, so that stops and detaches can wake it. Under
    // `mutex`; the thread opens and closes it outside, where the system may hold it.
    HidChannel* reading = nullptr;

    // Main thread only.
    bool closed = false;      // stop() has returned; queued calls do nothing
    bool delivering = false;  // a handler runs with `report` right now

    // The reading thread reads into `report` while kReportWaiting is clear; the main thread
    // hands it out while the flag is set.
    std::vector<std::uint8_t> report;
    std::size_t reportSize = 0;

    Exchange(TJvHidDeviceController& c, TJvHidDevice& d) : controller(c), device(d) {}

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

    // Reading thread: hands the report over unless a stop or detach came first. Returns the
    // flag that stood in the way, or 0 once the report waits for the main thread.
    std::uint32_t offerReport(std::size_t size) {
        reportSize = size;
        std::uint32_t seen = state.load(std::memory_order_relaxed);
        do {
            if ((seen & (kStopRequested | kDetached)) != 0) {
                return seen & (kStopRequested | kDetached);
            }
        } while (!state.compare_exchange_weak(
            seen, seen | kReportWaiting, std::memory_order_release, std::memory_order_relaxed));
        return 0;
    }

    static bool handedBack(std::uint32_t seen) {
        return (seen & kReportWaiting) == 0 || (seen & kStopRequested) != 0;
    }

    // Reading thread: returns once the handler has returned or a stop came; true for the stop.
    bool waitUntilDelivered() {
        // Often the handler is done by the time this thread has yielded a few times (on one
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

    // Main thread: hands the waiting report to OnDeviceData and lets the reading thread go on
    // once the handler has returned, also when it throws.
    void deliver() {
        if (closed || delivering || !has(kReportWaiting)) {
            return;
        }
        delivering = true;
        struct Done {
            Exchange& exchange;
            ~Done() {
                exchange.delivering = false;
                const std::uint32_t before =
                    exchange.state.fetch_and(~kReportWaiting, std::memory_order_acq_rel);
                // Only a sleeping reading thread costs a lock and a wake-up.
                if ((before & kAsleep) != 0) {
                    // Once the lock is ours, the sleeper is inside its wait.
                    { std::lock_guard lock(exchange.mutex); }
                    exchange.changed.notify_all();
                }
            }
        } done{*this};
        if (controller.OnDeviceData) {
            controller.OnDeviceData(&device, report[0], report.data() + 1,
                                    static_cast<std::uint16_t>(reportSize - 1));
        }
    }

    void reportError(std::uint32_t error) {
        if (!closed && controller.OnDeviceDataError) {
            controller.OnDeviceDataError(&device, error);
        }
    }
};

namespace {

// Sized before the thread starts, which reads straight into it.
std::shared_ptr<ReadingThread::Exchange> makeExchange(TJvHidDeviceController& controller,
                                                      TJvHidDevice& device,
                                                      std::size_t reportLength);

}  // namespace

ReadingThread::ReadingThread(TJvHidDeviceController& controller, TJvHidDevice& device,
                             ChannelOpener open, std::size_t reportLength,
                             std::chrono::milliseconds slice, MainThread& mainThread)
    : exchange_(makeExchange(controller, device, reportLength)),
      mainThread_(mainThread),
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
      }) {}

ReadingThread::~ReadingThread() {
    if (!stopped_) {
        static_cast<void>(stop());
    }
}

void ReadingThread::detach() {
    exchange_->raise(Exchange::kDetached);
    exchange_->wakeReader();
}

std::exception_ptr ReadingThread::stop() {
    stopped_ = true;
    exchange_->raise(Exchange::kStopRequested);
    exchange_->waitUntilNotReading();
    static_cast<void>(thread_.finish(waits::kStop));

    // A report read before the stop and still waiting for the main thread is delivered here,
    // inside the release; the queued call that would have delivered it finds nothing to do.
    std::exception_ptr thrown;
    try {
        exchange_->deliver();
    } catch (...) {
        thrown = std::current_exception();
    }
    exchange_->closed = true;
    deliverCall_.reset();
    return thrown;
}

namespace {

std::shared_ptr<ReadingThread::Exchange> makeExchange(TJvHidDeviceController& controller,
                                                      TJvHidDevice& device,
                                                      std::size_t reportLength) {
    auto exchange = std::make_shared<ReadingThread::Exchange>(controller, device);
    exchange->report.resize(std::max<std::size_t>(reportLength, 1));
    return exchange;
}

}  // namespace

void ReadingThread::run(HidChannel& channel) {
    Exchange& exchange = *exchange_;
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

        // `report` is this thread's until it is offered: read straight into it.
        const ReadResult result = channel.readReport(exchange.report, slice_);

        if (result.status == ReadStatus::Failed) {
            const std::uint32_t error = result.error;
            mainThread_.post([weak = std::weak_ptr(exchange_), error] {
                if (auto shared = weak.lock()) {
                    shared->reportError(error);
                }
            });
            // Try again after a slice rather than spinning on a device that keeps failing.
            std::unique_lock lock(exchange.mutex);
            exchange.changed.wait_for(lock, slice_,
                                      [&] { return exchange.has(Exchange::kStopRequested); });
            continue;
        }
        if (result.status != ReadStatus::Completed || result.bytes == 0) {
            continue;  // slice over, woken or empty: look whether to stop, then read again
        }

        const std::uint32_t refused =
            exchange.offerReport(std::min(result.bytes, exchange.report.size()));
        if ((refused & Exchange::kStopRequested) != 0) {
            return;  // abandoned: a stop came while the read completed
        }
        if (refused != 0) {
            continue;  // detached meanwhile: the report is dropped
        }
        deliverCall_->post();
        if (exchange.waitUntilDelivered()) {
            return;  // stop() delivers the waiting report itself
        }
    }
}

}  // namespace hid
