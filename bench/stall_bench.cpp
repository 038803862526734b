// The window's responsiveness while a board is stuck: the longest lateness of a 10 ms timer on
// the window's main loop while the user clicks LED boxes and identity buttons (and, simulated,
// another device is plugged in), for a good board and for each way a board gets stuck; then how
// long closing the window takes. One "name value" line per figure, on Qt's offscreen platform.
//
//   stall_bench                              the simulated backend's stuck boards
//   stall_bench --system CONTROL FAULT...    the system's backend with a real (virtual) board:
//                                            before each case "fault FAULT" is written to
//                                            CONTROL, the board's line commands (bench/run
//                                            --hostile plays the board over USB/IP in the VM)
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/zephan_form.h"
#include "board/dorlit_board.h"
#include "board/simulated_board.h"
#include "platform/gui/qt_main_thread.h"
#include "platform/hid/hid_backend.h"
#include "platform/hid/sim/simulated_backend.h"

namespace {

using hid::sim::SimulatedBackend;

struct HostileCase {
    const char* name;
    void (*stick)(SimulatedBackend&, SimulatedBackend::DeviceId, bool);
};

const HostileCase kCases[] = {
    {"good_board", [](SimulatedBackend&, SimulatedBackend::DeviceId, bool) {}},
    {"write_never_taken", [](SimulatedBackend& sim, SimulatedBackend::DeviceId id,
                             bool on) { sim.setWritesBlocked(id, on); }},
    {"string_never_answered", [](SimulatedBackend& sim, SimulatedBackend::DeviceId id,
                                 bool on) { sim.setStringsBlocked(id, on); }},
    {"open_never_returns",
     [](SimulatedBackend& sim, SimulatedBackend::DeviceId, bool on) { sim.setOpensBlocked(on); }},
};

constexpr int kTickMs = 10;
constexpr int kClickEveryMs = 50;
constexpr int kRunMs = 2000;

bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 5000);
}

struct Figures {
    double stallMs = 0;
    double closeMs = 0;
};

// Clicks the LED boxes and identity buttons every 50 ms for two seconds while a 10 ms timer
// runs; `everyClick` adds what a case does at click `step`. Returns the timer's worst lateness
// in milliseconds: the time the loop could not answer.
double longestStallUnderClicks(TfrmMain& form, const std::function<void(int)>& everyClick) {
    QElapsedTimer clock;
    clock.start();
    qint64 expected = kTickMs;
    qint64 worst = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        worst = std::max(worst, clock.nsecsElapsed() / 1000 - expected * 1000);
        expected = clock.elapsed() + kTickMs;
    });
    ticks.start(kTickMs);

    int step = 0;
    QTimer clicks;
    QObject::connect(&clicks, &QTimer::timeout, [&] {
        const std::array<QPushButton*, 4> buttons{form.Button1, form.Button2, form.Button3,
                                                  form.Button5};
        QTest::mouseClick(form.LedBoxes[static_cast<std::size_t>(step) % form.LedBoxes.size()],
                          Qt::LeftButton);
        QTest::mouseClick(buttons[static_cast<std::size_t>(step) % buttons.size()], Qt::LeftButton);
        everyClick(step);
        ++step;
    });
    clicks.start(kClickEveryMs);
    QTest::qWait(kRunMs);
    ticks.stop();
    clicks.stop();
    return static_cast<double>(worst) / 1000.0;
}

// Closes the window and returns how long that took on the main thread, in milliseconds.
double closeMs(std::unique_ptr<TfrmMain>& form) {
    QElapsedTimer closing;
    closing.start();
    form->close();
    form.reset();
    return static_cast<double>(closing.nsecsElapsed()) / 1e6;
}

Figures measure(const HostileCase& hostile) {
    SimulatedBackend sim;
    gui::QtMainThread mainThread;
    const auto board = sim.plug(board::simulatedBoard());
    auto form = std::make_unique<TfrmMain>(sim.sharedHandle(), mainThread);
    form->show();
    waitFor([&] { return form->BoardDevice != nullptr && sim.readingChannelCount(board) > 0; });
    waitFor([&] { return sim.writeAttemptCount(board) > 0; });
    hostile.stick(sim, board, true);

    Figures figures;
    figures.stallMs = longestStallUnderClicks(*form, [&](int step) {
        if (step == 10) {
            hid::sim::DeviceProfile other;
            other.attributes = {0x046D, 0xC077, 0x0100};
            sim.plug(other);  // a rescan that opens a device
        }
    });
    figures.closeMs = closeMs(form);

    hostile.stick(sim, board, false);
    // The threads left with the system end once it lets go; wait for them outside the figure.
    waitFor([&] { return sim.openChannelCount(board) == 0; });
    return figures;
}

void print(const std::string& name, const Figures& figures) {
    std::printf("stall_max_ms_%s %.1f\n", name.c_str(), figures.stallMs);
    std::printf("close_ms_%s %.1f\n", name.c_str(), figures.closeMs);
    std::fflush(stdout);
}

// One case on the system's backend: the board found by the window, then the fault switched on
// through the board's control line for the clicks and the close, then off again.
std::optional<Figures> measureSystem(const std::shared_ptr<hid::HidBackend>& backend,
                                     const std::string& control, const std::string& fault) {
    gui::QtMainThread mainThread;
    const auto tellBoard = [&](const std::string& line) {
        std::ofstream(control) << line << std::endl;
    };
    auto form = std::make_unique<TfrmMain>(backend, mainThread);
    form->show();
    if (!QTest::qWaitFor([&] { return form->BoardDevice != nullptr; }, 30000)) {
        std::fprintf(stderr, "stall_bench: no board found for %s\n", fault.c_str());
        return std::nullopt;
    }
    QTest::qWait(500);  // the first report and the strings of a good board
    tellBoard("fault " + fault);
    Figures figures;
    figures.stallMs = longestStallUnderClicks(*form, [](int) {});
    figures.closeMs = closeMs(form);
    tellBoard("fault good");
    // What the system still holds (a write the board did not take) ends once the board answers.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return figures;
}

int runSystem(const std::string& control, const std::vector<std::string>& faults) {
    const std::shared_ptr<hid::HidBackend> backend =
        hid::makeSystemBackend(board::accessHint("stall_bench"));
    int status = 0;
    for (const std::string& fault : faults) {
        if (const auto figures = measureSystem(backend, control, fault)) {
            std::string name = fault;
            std::replace(name.begin(), name.end(), '-', '_');
            print(name, *figures);
        } else {
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const bool system = argc >= 3 && std::strcmp(argv[1], "--system") == 0;
    if (argc > 1 && !system) {
        std::fprintf(stderr, "usage: stall_bench [--system CONTROL FAULT...]\n");
        return 2;
    }
    QApplication app(argc, argv);
    if (system) {
        return runSystem(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    }
    for (const HostileCase& hostile : kCases) {
        print(hostile.name, measure(hostile));
    }
    return 0;
}
