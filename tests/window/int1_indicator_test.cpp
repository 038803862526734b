/*
 * Sends input reports from a simulated board and reads the outcome off StaticText1: its caption,
 * background and text colour. Each test starts with openWithBoard, which ends once the board is
 * being read. Reports then go out singly through deliver, in a held-back burst, or from a second
 * thread. The shared counter delivered tells when the form has handled a report, so the looks are
 * compared after the handling and not after the sending.
 */
#include <QEvent>
#include <thread>
#include <vector>

#include "board/simulated_board.h"
#include "tests/window/board_window.h"

namespace {

// Counts the paints of one control.
class PaintCount : public QObject {
public:
    // Counting begins here, so paints still due from earlier changes have to be over before a
    // counter is made.
    explicit PaintCount(QWidget* control) { control->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // False passes the event on, so the control still paints itself while it is counted.
        return false;
    }
};

// A board whose input reports carry two data bytes, so that the second one can be seen ignored.
hid::sim::DeviceProfile boardWithTwoDataBytes() {
    hid::sim::DeviceProfile board = board::simulatedBoard();
    // The length includes the report ID byte: 3 is the ID and two data bytes.
    board.caps.InputReportByteLength = 3;
    return board;
}

class Int1Indicator : public BoardWindow {
protected:
    // Deliveries are counted from before the plug, so the board's first report is counted too. A
    // failed assertion in here ends only this helper.
    void openWithBoard(hid::sim::DeviceProfile profile = boardWithTwoDataBytes()) {
        open();
        countDeliveries();
        board = sim.plug(std::move(profile));
        ASSERT_TRUE(waitForBoard());
        ASSERT_TRUE(waitForReading());
    }

    // Sends one report and waits until the form has handled it.
    void deliver(Report report) {
        // The count is taken before sending. Taken afterwards, it could already include this
        // report, and the wait would then run out.
        const int before = delivered;
        sim.sendInputReport(board, std::move(report));
        ASSERT_TRUE(waitFor([&] { return delivered > before; }));
    }

    QString caption() const { return form->StaticText1->caption(); }
    QColor background() const { return gui::color(form->StaticText1); }
    QColor text() const { return gui::fontColor(form->StaticText1); }

    hid::sim::SimulatedBackend::DeviceId board = 0;
};

TEST_F(Int1Indicator, ShowsTheStateOfTheFirstDataByteOfTheLatestReport) {
    openWithBoard();
    // The designed look until the first report: the window-text colour.
    EXPECT_EQ(caption(), QStringLiteral("INT1 not pressed"));
    EXPECT_EQ(background(), gui::clCream());
    EXPECT_EQ(text(), gui::clWindowText());

    struct Case {
        Report report;
        bool pressed;
    };
    // The rows run in order through one window, so each starts from the look the previous row
    // left. The first byte is the report ID and the second decides: 0x01, 0x80 and 0xFF all show
    // pressed, while {0xFF, 0x00, 0xFF} does not, as neither the ID nor the last byte counts.
    const Case cases[] = {
        {{0x00, 0x00}, false},  // the first not-pressed report turns the text navy
        {{0x00, 0x01}, true},       {{0x00, 0x00}, false},       {{0x00, 0x80}, true},
        {{0x00, 0x00}, false},      {{0x00, 0xFF}, true},        {{0x00, 0x00, 0x01}, false},
        {{0x00, 0x01, 0x00}, true}, {{0x05, 0x00}, false},       {{0x05, 0x01}, true},
        {{0x00, 0x01}, true},       {{0xFF, 0x00, 0xFF}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.report));
        deliver(c.report);
        if (c.pressed) {
            EXPECT_EQ(caption(), QStringLiteral("INT1 pressed"));
            EXPECT_EQ(background(), gui::clRed());
            EXPECT_EQ(text(), gui::clCream());
        } else {
            EXPECT_EQ(caption(), QStringLiteral("INT1 not pressed"));
            EXPECT_EQ(background(), gui::clCream());
            EXPECT_EQ(text(), gui::clNavy());
        }
    }
}

TEST_F(Int1Indicator, AReportWithoutDataBytesChangesNothing) {
    openWithBoard();
    deliver({0x00, 0x01});
    // A report of the ID alone. The press before it makes a wrong fall back to "not pressed"
    // visible, and deliver shows that the report was handled, not merely late.
    deliver({0x00});
    EXPECT_EQ(caption(), QStringLiteral("INT1 pressed"));
    EXPECT_EQ(background(), gui::clRed());
}

TEST_F(Int1Indicator, RepeatedReportsOfOneStateRepaintNothing) {
    openWithBoard();
    deliver({0x00, 0x01});
    settle();
    PaintCount paints(form->StaticText1);
    for (int n = 0; n < 5; ++n) {
        // The last byte runs from 0 to 4, so the reports differ while the state stays pressed.
        deliver({0x00, 0x01, static_cast<std::uint8_t>(n)});
    }
    settle();
    EXPECT_EQ(paints.paints, 0);
    deliver({0x00, 0x00});
    settle();
    EXPECT_GT(paints.paints, 0) << "the counter sees real changes";
}

// Reports the system holds when the reading thread comes to them go over as one batch: the
// handler sees each, and the indicator is painted once, in the look of the last.
TEST_F(Int1Indicator, ABurstIsHandledReportByReportAndPaintedOnceInTheLastLook) {
    openWithBoard();
    // The burst starts from not pressed and ends in pressed, so its last look differs from the
    // first and needs a paint.
    deliver({0x00, 0x00});
    settle();
    std::vector<std::uint8_t> seen;
    // The assignment below replaces the form's handler, so it is copied first and called from the
    // new one; without that call the indicator would not change.
    auto handler = form->HidCtl->OnDeviceData;
    form->HidCtl->OnDeviceData = [&, handler](hid::TJvHidDevice* device, std::uint8_t id,
                                              const std::uint8_t* data, std::uint16_t size) {
        seen.push_back(data[0]);
        handler(device, id, data, size);
    };
    PaintCount paints(form->StaticText1);
    const std::vector<std::uint8_t> states = {0x01, 0x00, 0x01, 0x00, 0x01};
    sim.setUnresponsive(board, true);  // the board holds the burst back until all is queued
    for (const std::uint8_t state : states) {
        sim.sendInputReport(board, {0x00, state});
    }
    sim.setUnresponsive(board, false);
    // Handling all five reports does not mean that the paint has happened, hence the settle before
    // the paints are counted.
    ASSERT_TRUE(waitFor([&] { return seen.size() == states.size(); }));
    settle();
    EXPECT_EQ(seen, states);
    EXPECT_EQ(paints.paints, 1);
    EXPECT_EQ(caption(), QStringLiteral("INT1 pressed"));
    EXPECT_EQ(background(), gui::clRed());
    EXPECT_EQ(text(), gui::clCream());
}

TEST_F(Int1Indicator, UnpluggingWhileInt1IsHeldLeavesItShownPressed) {
    openWithBoard();
    deliver({0x00, 0x01});
    sim.unplug(board);
    ASSERT_TRUE(waitForNoBoard());
    settle();
    EXPECT_EQ(caption(), QStringLiteral("INT1 pressed"));
    EXPECT_EQ(background(), gui::clRed());
}

TEST_F(Int1Indicator, ClosingTheWindowWhileReportsStreamInEndsTheirDelivery) {
    openWithBoard();
    std::atomic<bool> streaming{true};
    std::jthread board_([&] {
        for (std::uint8_t n = 0; streaming; ++n) {
            // The lowest bit of n alternates, so the stream keeps switching between not pressed
            // and pressed.
            sim.sendInputReport(board, {0x00, static_cast<std::uint8_t>(n & 1)});
        }
    });
    ASSERT_TRUE(waitFor([&] { return delivered > 50; }));
    form->close();
    form.reset();
    // Read once the form is gone but with the stream still running, so a delivery during the next
    // 50 ms would raise the count.
    const int atClose = delivered;
    QTest::qWait(50);
    streaming = false;
    board_.join();
    settle();
    EXPECT_EQ(delivered, atClose);
    EXPECT_EQ(sim.openChannelCount(board), 0);
}

}  // namespace
