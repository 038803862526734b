// The window's responsiveness while a board is stuck: the longest lateness of a 10 ms timer on
// the window's main loop while the user clicks LED boxes and identity buttons and another
// device is plugged in, for a good board and for each way a board gets stuck; then how long
// closing the window takes. One "name value" line per figure, on Qt's offscreen platform.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/zephan_form.h"
#include "board/dorlit_board.h"
#include "platform/gui/qt_main_thread.h"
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

Figures measure(const HostileCase& hostile) {
    SimulatedBackend sim;
    gui::QtMainThread mainThread;
    const auto board = sim.plug(board::simulatedBoard());
    auto form = std::make_unique<TfrmMain>(sim.sharedHandle(), mainThread);
    form->show();
    waitFor([&] { return form->BoardDevice != nullptr && sim.readingChannelCount(board) > 0; });
    waitFor([&] { return sim.writeAttemptCount(board) > 0; });
    hostile.stick(sim, board, true);

    // The timer's lateness is the time the loop could not answer.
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
        const std::array<QPushButton*, 4> buttons{form->Button1, form->Button2, form->Button3,
                                                  form->Button5};
        QTest::mouseClick(form->LedBoxes[static_cast<std::size_t>(step) % form->LedBoxes.size()],
                          Qt::LeftButton);
        QTest::mouseClick(buttons[static_cast<std::size_t>(step) % buttons.size()], Qt::LeftButton);
        if (step == 10) {
            hid::sim::DeviceProfile other;
            other.attributes = {0x046D, 0xC077, 0x0100};
            sim.plug(other);  // a rescan that opens a device
        }
        ++step;
    });
    clicks.start(kClickEveryMs);
    QTest::qWait(kRunMs);
    ticks.stop();
    clicks.stop();

    QElapsedTimer closing;
    closing.start();
    form->close();
    form.reset();
    const double closeMs = static_cast<double>(closing.nsecsElapsed()) / 1e6;

    hostile.stick(sim, board, false);
    // The threads left with the system end once it lets go; wait for them outside the figure.
    waitFor([&] { return sim.openChannelCount(board) == 0; });
    return {static_cast<double>(worst) / 1000.0, closeMs};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    for (const HostileCase& hostile : kCases) {
        const Figures figures = measure(hostile);
        std::printf("stall_max_ms_%s %.1f\n", hostile.name, figures.stallMs);
        std::printf("close_ms_%s %.1f\n", hostile.name, figures.closeMs);
        std::fflush(stdout);
    }
    return 0;
}
