// Figures of the input report path on the simulated backend, one "name value" line each.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "board/dorlit_board.h"
#include "board/simulated_board.h"
#include "platform/hid/devices/hid_device_controller.h"
#include "platform/hid/main_loop/plain_main_loop.h"
#include "platform/hid/sim/simulated_backend.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using hid::TJvHidDevice;

// Counts the reads the reading thread makes, so idle wake-ups can be measured.
class CountingChannel final : public hid::HidChannel {
public:
    // The counter belongs to the CountingBackend that opened this channel, so that backend must
    // outlive the channel, while the inner channel is owned here.
    CountingChannel(std::unique_ptr<hid::HidChannel> inner, std::atomic<long>& reads)
        : inner_(std::move(inner)), reads_(reads) {}
    bool readAttributes(hid::DeviceAttributes& out) override { return inner_->readAttributes(out); }
    bool readCaps(hid::DeviceCaps& out) override { return inner_->readCaps(out); }
    hid::ReadResult readReport(std::span<std::uint8_t> buffer,
                               std::chrono::milliseconds slice) override {
        const auto result = inner_->readReport(buffer, slice);
        // Only a read that ends without a report counts, such as one whose slice runs out, so
        // delivered reports do not raise the idle figure.
        if (result.status != hid::ReadStatus::Completed) {
            ++reads_;
        }
        return result;
    }
    void wake() override { inner_->wake(); }
    bool writeReport(std::span<const std::uint8_t> r, std::uint32_t& w) override {
        return inner_->writeReport(r, w);
    }
    hid::StringStatus readString(hid::StringRequest q, std::span<char16_t> b) override {
        return inner_->readString(q, b);
    }

private:
    std::unique_ptr<hid::HidChannel> inner_;
    std::atomic<long>& reads_;
};

class CountingBackend final : public hid::HidBackend {
public:
    // Shares the simulated backend with the caller, so that boards plugged in and reports sent
    // through the caller's object reach a controller working through this wrapper.
    explicit CountingBackend(const hid::sim::SimulatedBackend& inner)
        : inner_(inner.sharedHandle()) {}
    std::atomic<long> idleReads{0};
    bool servicesPresent() const override { return inner_->servicesPresent(); }
    std::vector<hid::ListedDevice> listDevices() override { return inner_->listDevices(); }
    using hid::HidBackend::open;
    std::unique_ptr<hid::HidChannel> open(const hid::ListedDevice& d, hid::OpenMode m,
                                          hid::OpenRefusal& refusal) override {
        // A failed open must stay null: wrapping it would hand the caller a channel that crashes
        // on its first use.
        auto channel = inner_->open(d, m, refusal);
        return channel ? std::make_unique<CountingChannel>(std::move(channel), idleReads) : nullptr;
    }
    std::unique_ptr<hid::Subscription> watchDeviceChanges(hid::MainThread& main,
                                                          std::function<void()> b) override {
        return inner_->watchDeviceChanges(main, std::move(b));
    }

private:
    std::shared_ptr<hid::sim::SimulatedBackend> inner_;
};

// Takes a copy, so the caller's order survives the sort. The index is cut down, not interpolated:
// for 20000 values and p = 0.99 it is 0.99 * 19999 = 19799.01, hence values[19799]. The vector
// must not be empty, because size() - 1 would wrap around.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

void print(const char* name, double value) {
    std::printf("%s %.3f\n", name, value);
}

// A board claimed on a fresh controller, with the main loop on this thread.
struct Rig {
    // The order of the members matters: the wrapper is built from sim, the board is plugged in
    // before the controller exists, and the controller is destroyed before the loop and the
    // backend it was given.
    hid::sim::SimulatedBackend sim;
    std::shared_ptr<CountingBackend> counting = std::make_shared<CountingBackend>(sim);
    hid::PlainMainLoop loop;
    hid::sim::SimulatedBackend::DeviceId board = sim.plug(board::simulatedBoard());
    hid::TJvHidDeviceController controller{counting, loop};
    TJvHidDevice* held = nullptr;

    explicit Rig(hid::TJvHidDataEvent onData) {
        using namespace std::chrono_literals;
        controller.OnDeviceData = std::move(onData);
        // The scan runs on its own thread, and a report sent before the reading thread reads
        // is lost, as on a real system: the figures start once the board is read.
        if (!loop.runUntil([&] { return controller.Count() > 0; }, 10s) ||
            !controller.ClaimDeviceAt(0, held) ||
            !loop.runUntil([&] { return held->ReadingBegun(); }, 10s)) {
            // The || chain stops at the first step that fails, so held is dereferenced only after
            // a successful claim. Exiting here keeps a half-built rig from yielding figures.
            std::fprintf(stderr, "reading_bench: the simulated board was not claimed and read\n");
            std::exit(1);
        }
    }
};

// Sends one report at a time and waits for its handler, so each sample is the latency of a single
// report with no queue in front of it.
void roundTrip() {
    constexpr int kReports = 20000;
    std::atomic<Clock::time_point::rep> sentAt{0};
    std::vector<double> micros;
    // Reserved up front so that growing the vector does not disturb the timings. It is declared
    // before the rig, whose handler refers to it.
    micros.reserve(kReports);
    Rig rig([&](TJvHidDevice*, std::uint8_t, const std::uint8_t*, std::uint16_t) {
        const auto now = Clock::now().time_since_epoch().count();
        // The division takes a clock tick as one nanosecond: 12500 ticks become 12.5 microseconds.
        micros.push_back(static_cast<double>(now - sentAt.load()) / 1000.0);
    });
    for (int i = 0; i < kReports; ++i) {
        // The count and the send time are both taken before the send, since the report may be on
        // its way to the handler before sendInputReport returns.
        const std::size_t before = micros.size();
        sentAt = Clock::now().time_since_epoch().count();
        rig.sim.sendInputReport(rig.board, {0x00, 0x01});
        // Waiting for the sample keeps sentAt paired with its report; another send meanwhile would
        // overwrite it.
        rig.loop.runUntil([&] { return micros.size() > before; }, 5s);
    }
    print("roundtrip_p50_us", percentile(micros, 0.50));
    print("roundtrip_p99_us", percentile(micros, 0.99));
}

// Sends from a second thread without pause while this thread runs the loop and its handlers, so
// the figure covers the whole path under steady load.
void handshakeThroughput(long kReports) {
    long delivered = 0;
    Rig rig([&](TJvHidDevice*, std::uint8_t, const std::uint8_t*, std::uint16_t) { ++delivered; });
    const auto start = Clock::now();
    std::thread sender([&] {
        for (long i = 0; i < kReports; ++i) {
            rig.sim.sendInputReport(rig.board, {0x00, 0x01});
        }
    });
    rig.loop.runUntil([&] { return delivered >= kReports; }, 60s);
    // Taken before the join, so that the sender's ending is not timed. The rate uses the delivered
    // count, which stays right for a run cut off after 60 seconds.
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    sender.join();
    print("handshake_reports_per_s", static_cast<double>(delivered) / elapsed.count());
}

// Bursts of reports that the system holds all at once when the reading thread comes to them,
// as a board's burst meets a reading thread that was busy: reports per second from the burst's
// release to its last handler, median over the bursts.
void burstThroughput() {
    constexpr int kBursts = 300;
    constexpr long kBurst = 60;
    long delivered = 0;
    Rig rig([&](TJvHidDevice*, std::uint8_t, const std::uint8_t*, std::uint16_t) { ++delivered; });
    std::vector<double> perSecond;
    for (int burst = 0; burst < kBursts; ++burst) {
        // While the board is unresponsive its reports pile up, and the loop is not running, so
        // delivered stands still until the release below.
        rig.sim.setUnresponsive(rig.board, true);
        for (long i = 0; i < kBurst; ++i) {
            rig.sim.sendInputReport(rig.board, {0x00, 0x01});
        }
        // The count runs on across bursts, so the target is relative: with 120 delivered so far,
        // this burst ends at 180.
        const long target = delivered + kBurst;
        const auto start = Clock::now();
        rig.sim.setUnresponsive(rig.board, false);
        rig.loop.runUntil([&] { return delivered >= target; }, 10s);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        perSecond.push_back(static_cast<double>(kBurst) / elapsed.count());
    }
    print("burst_reports_per_s", percentile(perSecond, 0.5));
}

// The baseline without controller or main loop: this thread reads the channel itself, so the gap
// to the hand-over figure is what those layers cost.
void rawThroughput() {
    constexpr long kReports = 200000;
    hid::sim::SimulatedBackend sim;
    const auto board = sim.plug(board::simulatedBoard());
    // Opened before the sender starts, so that the channel exists when the first report is sent.
    auto channel = sim.open(sim.listDevices().front(), hid::OpenMode::ReadWrite);
    const auto start = Clock::now();
    std::thread sender([&] {
        for (long i = 0; i < kReports; ++i) {
            sim.sendInputReport(board, {0x00, 0x01});
        }
    });
    std::uint8_t buffer[2];
    long read = 0;
    // A read that ends without a report is simply repeated. The loop has no deadline and relies on
    // all the reports arriving.
    while (read < kReports) {
        if (channel->readReport(buffer, 100ms).status == hid::ReadStatus::Completed) {
            ++read;
        }
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    sender.join();
    print("raw_reports_per_s", static_cast<double>(read) / elapsed.count());
}

// Builds a fresh rig for each sample, because a release ends the claim. Its set-up and destruction
// fall outside the timed span.
void releaseLatency() {
    constexpr int kReleases = 200;
    std::vector<double> millis;
    for (int i = 0; i < kReleases; ++i) {
        Rig rig([](TJvHidDevice*, std::uint8_t, const std::uint8_t*, std::uint16_t) {});
        rig.sim.setUnresponsive(rig.board, true);  // the read stays pending
        // Gives the reading thread time to enter the read that the release must then interrupt.
        std::this_thread::sleep_for(1ms);
        const auto start = Clock::now();
        rig.controller.ReleaseDevice(rig.held);
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    print("release_median_ms", percentile(millis, 0.5));
    print("release_max_ms", *std::max_element(millis.begin(), millis.end()));
}

void idleWakeups() {
    Rig rig([](TJvHidDevice*, std::uint8_t, const std::uint8_t*, std::uint16_t) {});
    // Lets the start-up settle first. The count taken afterwards is subtracted, so 20 idle reads
    // over the 2 seconds give 10 per second.
    std::this_thread::sleep_for(100ms);
    const long before = rig.counting->idleReads;
    const auto start = Clock::now();
    std::this_thread::sleep_for(2s);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    print("idle_wakeups_per_s",
          static_cast<double>(rig.counting->idleReads - before) / elapsed.count());
}

}  // namespace

// No arguments: every figure. `handshake N`: only the hand-over figure, over N reports, for
// instruction counts under callgrind (two counts' difference over their reports' difference
// is the cost of one report, free of the set-up).
int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "handshake") {
        // atol turns text that is not a number into 0, which makes a run without reports.
        handshakeThroughput(std::atol(argv[2]));
        return 0;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: reading_bench [handshake REPORTS]\n");
        return 2;
    }
    roundTrip();
    handshakeThroughput(200000);
    burstThroughput();
    rawThroughput();
    releaseLatency();
    idleWakeups();
    return 0;
}
