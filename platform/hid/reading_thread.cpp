#include "platform/hid/reading_thread.h"

#include <algorithm>
#include <utility>

#include "platform/hid/hid_device.h"
#include "platform/hid/hid_device_controller.h"

namespace hid {

struct ReadingThread::Exchange {
    TJvHidDeviceController& controller;
    TJvHidDevice& device;

    std::mutex mutex;
    std::condition_variable changed;
    bool stopRequested = false;  // set by stop(); the thread ends at its next look
    bool detached = false;       // the device is gone; reads are no longer delivered
    bool closed = false;         // stop() has returned; queued calls do nothing
    bool reportWaiting = false;  // `report` waits for the main thread
    bool delivering = false;     // a handler runs with `report` right now
    std::vector<std::uint8_t> report;
    std::size_t reportSize = 0;

    Exchange(TJvHidDeviceController& c, TJvHidDevice& d) : controller(c), device(d) {}

    // Main thread: hands the waiting report to OnDeviceData and lets the reading thread go on
    // once the handler has returned, also when it throws.
    void deliver() {
        {
            std::lock_guard lock(mutex);
            if (closed || !reportWaiting || delivering) {
                return;
            }
            delivering = true;
        }
        struct Done {
            Exchange& exchange;
            ~Done() {
                {
                    std::lock_guard lock(exchange.mutex);
                    exchange.reportWaiting = false;
                    exchange.delivering = false;
                }
                exchange.changed.notify_all();
            }
        } done{*this};
        // The reading thread does not touch `report` until reportWaiting is cleared.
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

ReadingThread::ReadingThread(TJvHidDeviceController& controller, TJvHidDevice& device,
                             std::unique_ptr<HidChannel> channel, std::size_t reportLength,
                             std::chrono::milliseconds slice, MainThread& mainThread)
    : exchange_(std::make_shared<Exchange>(controller, device)),
      channel_(std::move(channel)),
      mainThread_(mainThread),
      slice_(slice) {
    exchange_->report.resize(std::max<std::size_t>(reportLength, 1));
    thread_ = std::thread([this] { run(); });
}

ReadingThread::~ReadingThread() {
    if (thread_.joinable()) {
        static_cast<void>(stop());
    }
}

void ReadingThread::detach() {
    {
        std::lock_guard lock(exchange_->mutex);
        exchange_->detached = true;
    }
    exchange_->changed.notify_all();
    channel_->wake();
}

std::exception_ptr ReadingThread::stop() {
    {
        std::lock_guard lock(exchange_->mutex);
        exchange_->stopRequested = true;
    }
    exchange_->changed.notify_all();
    channel_->wake();
    thread_.join();

    // A report read before the stop and still waiting for the main thread is delivered here,
    // inside the release; the queued call that would have delivered it finds nothing to do.
    std::exception_ptr thrown;
    try {
        exchange_->deliver();
    } catch (...) {
        thrown = std::current_exception();
    }
    {
        std::lock_guard lock(exchange_->mutex);
        exchange_->closed = true;
    }
    return thrown;
}

void ReadingThread::run() {
    Exchange& exchange = *exchange_;
    std::vector<std::uint8_t> buffer(exchange.report.size());
    for (;;) {
        {
            std::unique_lock lock(exchange.mutex);
            // A detached device is not read any more; the thread only waits for its stop.
            exchange.changed.wait(lock,
                                  [&] { return exchange.stopRequested || !exchange.detached; });
            if (exchange.stopRequested) {
                return;
            }
        }

        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        const ReadResult result = channel_->readReport(buffer, slice_);

        if (result.status == ReadStatus::Failed) {
            const std::uint32_t error = result.error;
            mainThread_.post([weak = std::weak_ptr(exchange_), error] {
                if (auto shared = weak.lock()) {
                    shared->reportError(error);
                }
            });
            // Try again after a slice rather than spinning on a device that keeps failing.
            std::unique_lock lock(exchange.mutex);
            exchange.changed.wait_for(lock, slice_, [&] { return exchange.stopRequested; });
            continue;
        }
        if (result.status != ReadStatus::Completed || result.bytes == 0) {
            continue;  // slice over, woken or empty: look whether to stop, then read again
        }

        {
            std::lock_guard lock(exchange.mutex);
            if (exchange.stopRequested) {
                return;  // abandoned: a stop came while the read completed
            }
            if (exchange.detached) {
                continue;
            }
            const std::size_t size = std::min(result.bytes, buffer.size());
            std::copy_n(buffer.begin(), size, exchange.report.begin());
            exchange.reportSize = size;
            exchange.reportWaiting = true;
        }
        mainThread_.post([shared = exchange_] { shared->deliver(); });

        std::unique_lock lock(exchange.mutex);
        exchange.changed.wait(lock,
                              [&] { return !exchange.reportWaiting || exchange.stopRequested; });
        if (exchange.stopRequested) {
            return;  // stop() delivers the waiting report itself
        }
    }
}

}  // namespace hid
