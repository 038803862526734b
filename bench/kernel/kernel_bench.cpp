// Figures of the report path on a real kernel, one "name value" line each. A uhid board sends
// INT1 changes; watchers of it take turns within one boot: the floor (one thread, poll and read
// on hidraw), the peer (hidapi's hid_read), the least a hand-over to a main thread costs, ours
// (the controller on the Linux backend with the plain main loop) and dorlit-ctl read's loop.
// Latency runs from just before the board's send to just before the watcher's line is written,
// both on CLOCK_MONOTONIC of the same guest.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/kernel/uhid_board.h"
#include "bench/kernel/watcher_process.h"

namespace {

using namespace std::chrono_literals;

struct Settings {
    int rounds = 2;      // each watcher is started this often, in alternation
    int changes = 200;   // spaced changes per start, for the latency
    int bursts = 10;     // bursts per start, for the rate
    int burstSize = 60;  // changes sent back to back in one burst
    int warmUp = 5;      // changes per start that are not counted
    // KBENCH_BURST_DETAIL=1: one line per burst on standard error, to lay beside a trace of the
    // guest's scheduler (bench/kernel/trace-in-guest.sh)
    bool burstDetail = false;
};

struct Watcher {
    Watcher(std::string n, std::string p) : name(std::move(n)), program(std::move(p)) {}

    std::string name;
    std::string program;
    std::vector<double> latencyUs;
    std::vector<double> burstPerS;
    std::vector<double> burstGapsUs;   // between consecutive lines of a burst
    std::vector<double> burstWaitUs;   // from a burst's last send to its first line
    std::vector<double> burstPrintUs;  // from a burst's first line to its last
    long burstChanges = 0;
    long burstSwitches = 0;  // context switches of the watcher during those changes
    int lost = 0;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// The calling process runs ahead of every normal one while the object lives (where allowed).
class SenderPriority {
public:
    SenderPriority() {
        const sched_param high{::sched_get_priority_min(SCHED_FIFO)};
        raised_ = ::sched_setscheduler(0, SCHED_FIFO, &high) == 0;
    }
    SenderPriority(const SenderPriority&) = delete;
    SenderPriority& operator=(const SenderPriority&) = delete;
    ~SenderPriority() {
        if (raised_) {
            const sched_param normal{0};
            ::sched_setscheduler(0, SCHED_OTHER, &normal);
        }
    }

private:
    bool raised_ = false;
};

class Session {
public:
    Session(kbench::UhidBoard& board, const std::string& node, Watcher& watcher,
            std::mt19937& random)
        : board_(board), process_(watcher.program, node), watcher_(watcher), random_(random) {}

    void run(const Settings& settings) {
        if (!process_.waitReady(90s)) {  // the window starts slowly under emulation
            throw std::runtime_error(watcher_.name + " watcher did not start");
        }
        for (int i = 0; i < settings.warmUp; ++i) {
            static_cast<void>(spacedChange());
        }
        for (int i = 0; i < settings.changes; ++i) {
            if (const double us = spacedChange(); us >= 0) {
                watcher_.latencyUs.push_back(us);
            } else {
                ++watcher_.lost;
            }
        }
        for (int i = 0; i < settings.bursts; ++i) {
            const long switchesBefore = process_.contextSwitches();
            if (burst(settings.burstSize, settings.burstDetail)) {
                watcher_.burstSwitches += process_.contextSwitches() - switchesBefore;
                watcher_.burstChanges += settings.burstSize;
            }
        }
    }

private:
    std::int64_t sendChange() {
        int1_ ^= 1;
        return board_.send(int1_);
    }

    // Lines of changes given up on earlier must not be taken for the next one.
    void dropLateLines() {
        while (process_.nextChange(0ms)) {
        }
    }

    // One change after an idle gap; its latency in microseconds, or -1 when it was lost.
    double spacedChange() {
        std::this_thread::sleep_for(std::chrono::microseconds(gap_(random_)));
        board_.drain();
        dropLateLines();
        const std::int64_t sentAt = sendChange();
        const auto line = process_.nextChange(2s);
        if (sentAt < 0 || !line || line->int1 != int1_) {
            return -1;
        }
        return static_cast<double>(line->printedAt - sentAt) / 1000.0;
    }

    // Whether every line of the burst came.
    bool burst(int size, bool detail) {
        std::this_thread::sleep_for(20ms);
        board_.drain();
        dropLateLines();
        std::int64_t firstSentAt = 0;
        std::int64_t lastSentAt = 0;
        {
            // The whole burst is queued before a watcher on the same vCPU gets to run, so
            // every watcher meets the same queue rather than a race with the sender.
            const SenderPriority priority;
            firstSentAt = sendChange();
            lastSentAt = firstSentAt;
            for (int i = 1; i < size; ++i) {
                lastSentAt = sendChange();
            }
        }
        // The lines wait in the pipe meanwhile: reading them as they come would take the
        // watcher's CPU on a one-vCPU guest and count our reading as the watcher's cost.
        std::this_thread::sleep_for(150ms);
        std::int64_t firstPrintedAt = 0;
        std::int64_t lastPrintedAt = 0;
        std::string longGaps;  // where the watcher stopped writing for a while: "line:us"
        for (int i = 0; i < size; ++i) {
            const auto line = process_.nextChange(2s);
            if (!line) {
                watcher_.lost += size - i;
                return false;
            }
            if (i == 0) {
                firstPrintedAt = line->printedAt;
            } else {
                const std::int64_t gapNs = line->printedAt - lastPrintedAt;
                watcher_.burstGapsUs.push_back(static_cast<double>(gapNs) / 1000.0);
                if (detail && gapNs > 25'000) {
                    longGaps += ' ' + std::to_string(i) + ':' + std::to_string(gapNs / 1000);
                }
            }
            lastPrintedAt = line->printedAt;
        }
        if (detail) {
            // Times in microseconds; "at" is the first send on CLOCK_MONOTONIC, as a trace
            // with trace_clock "mono" stamps its events.
            std::fprintf(stderr, "burst %s at %.6f send %lld wait %lld print %lld gaps%s\n",
                         watcher_.name.c_str(), static_cast<double>(firstSentAt) / 1e9,
                         static_cast<long long>((lastSentAt - firstSentAt) / 1000),
                         static_cast<long long>((firstPrintedAt - lastSentAt) / 1000),
                         static_cast<long long>((lastPrintedAt - firstPrintedAt) / 1000),
                         longGaps.c_str());
        }
        if (firstSentAt >= 0 && lastPrintedAt > firstSentAt) {
            watcher_.burstPerS.push_back(static_cast<double>(size) * 1e9 /
                                         static_cast<double>(lastPrintedAt - firstSentAt));
        }
        if (lastSentAt > 0) {
            watcher_.burstWaitUs.push_back(static_cast<double>(firstPrintedAt - lastSentAt) /
                                           1000.0);
        }
        watcher_.burstPrintUs.push_back(static_cast<double>(lastPrintedAt - firstPrintedAt) /
                                        1000.0);
        return true;
    }

    kbench::UhidBoard& board_;
    kbench::WatcherProcess process_;
    Watcher& watcher_;
    std::mt19937& random_;
    // Gaps of 2 to 5 ms, so each change meets an idle watcher but not at a fixed phase.
    std::uniform_int_distribution<int> gap_{2000, 5000};
    std::uint8_t int1_ = 0;
};

struct Figures {
    double p50 = 0;
    double p99 = 0;
    double burst = 0;       // median over the bursts
    double steady = 0;      // from the median gap between lines within a burst
    double burstWait = 0;   // median, us
    double burstPrint = 0;  // median, us
    double switchesPerChange = 0;
};

Figures figuresOf(const Watcher& w) {
    const double gap = percentile(w.burstGapsUs, 0.50);
    return {percentile(w.latencyUs, 0.50),
            percentile(w.latencyUs, 0.99),
            percentile(w.burstPerS, 0.50),
            gap > 0 ? 1e6 / gap : 0.0,
            percentile(w.burstWaitUs, 0.50),
            percentile(w.burstPrintUs, 0.50),
            w.burstChanges > 0
                ? static_cast<double>(w.burstSwitches) / static_cast<double>(w.burstChanges)
                : 0.0};
}

void print(const std::string& prefix, const std::string& name, double value) {
    std::printf("%s%s %.3f\n", prefix.c_str(), name.c_str(), value);
}

int intSetting(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::atoi(text) : fallback;
}

}  // namespace

// Arguments NAME=PROGRAM add watchers to compare, such as a build of ours from another
// commit; each gets the same figures and ratios as ours.
int main(int argc, char** argv) {
    Settings settings;
    settings.rounds = intSetting("KBENCH_ROUNDS", settings.rounds);
    settings.changes = intSetting("KBENCH_CHANGES", settings.changes);
    settings.bursts = intSetting("KBENCH_BURSTS", settings.bursts);
    settings.burstDetail = intSetting("KBENCH_BURST_DETAIL", 0) != 0;

    // The references come first; ours and any added watcher are measured against each.
    constexpr std::size_t kReferences = 3;
    std::vector<Watcher> watchers = {{"floor", WATCH_FLOOR},
                                     {"peer", WATCH_PEER},
                                     {"handoff", WATCH_HANDOFF},
                                     {"ours", WATCH_OURS}};
#ifdef WATCH_READ
    watchers.emplace_back("read", WATCH_READ);
#endif
#ifdef WATCH_WINDOW
    watchers.emplace_back("window", WATCH_WINDOW);
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto equals = argument.find('=');
        if (equals == std::string::npos || equals == 0) {
            std::fprintf(stderr, "usage: kernel_bench [NAME=PROGRAM...]\n");
            return 2;
        }
        watchers.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
    }
    try {
        kbench::UhidBoard board;
        const std::string node = board.waitForNode(10s);
        if (node.empty()) {
            std::fprintf(stderr, "kernel_bench: the board's hidraw node did not appear\n");
            return 1;
        }
        std::mt19937 random(12345);
        for (int round = 0; round < settings.rounds; ++round) {
            // Every other round in reverse order, so a drift of the machine hits all alike.
            for (std::size_t i = 0; i < watchers.size(); ++i) {
                Watcher& watcher = watchers[round % 2 == 0 ? i : watchers.size() - 1 - i];
                Session(board, node, watcher, random).run(settings);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kernel_bench: %s\n", error.what());
        return 1;
    }

    const std::string prefix = "vm" + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + "cpu_";
    std::vector<Figures> figures;
    for (const Watcher& w : watchers) {
        figures.push_back(figuresOf(w));
        const Figures& f = figures.back();
        print(prefix, w.name + "_p50_us", f.p50);
        print(prefix, w.name + "_p99_us", f.p99);
        print(prefix, w.name + "_burst_changes_per_s", f.burst);
        print(prefix, w.name + "_steady_changes_per_s", f.steady);
        print(prefix, w.name + "_burst_wait_us", f.burstWait);
        print(prefix, w.name + "_burst_print_us", f.burstPrint);
        print(prefix, w.name + "_burst_switches_per_change", f.switchesPerChange);
        print(prefix, w.name + "_lost", w.lost);
    }
    for (std::size_t i = kReferences; i < watchers.size(); ++i) {
        for (std::size_t r = 0; r < kReferences; ++r) {
            const std::string to = watchers[i].name + "_to_" + watchers[r].name;
            print(prefix, to + "_p50", figures[i].p50 / figures[r].p50);
            print(prefix, to + "_p99", figures[i].p99 / figures[r].p99);
            print(prefix, to + "_burst", figures[i].burst / figures[r].burst);
            print(prefix, to + "_steady", figures[i].steady / figures[r].steady);
        }
    }
    return 0;
}
