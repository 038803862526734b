/*
 * Checks how the window finds, claims and gives up simulated boards, and what it writes to them.
 * Each test changes the devices in sim, lets the main loop run until the form has reacted, then
 * compares the status line, the LED boxes, LedMask and the reports each board received. Reports
 * arrive from another thread, so a test waits for the number of write attempts to grow before it
 * compares a list of reports.
 */
#include <QImage>

#include "board/simulated_board.h"
#include "tests/window/board_window.h"

namespace {

// The colour the status line shows, read from the screen, away from its text.
QColor shownStatusColour(const TfrmMain& form) {
    // The grab paints the label, so this checks the colour really drawn, which statusColour() does
    // not.
    const QImage shown = form.lblHIDstatus->grab().toImage();
    return shown.pixelColor(shown.width() - 4, shown.height() / 2);
}

TEST_F(BoardWindow, StartWithABoardShowsNoBoardFirstThenClaimsItAndSwitchesItsLedsOff) {
    const auto board = sim.plug(board::simulatedBoard());
    open();
    // Nothing has run the main loop since open(), so the board is plugged in but not yet claimed.
    expectNoBoardPresentation();
    EXPECT_EQ(shownStatusColour(*form), gui::clRed());
    EXPECT_TRUE(sim.writtenReports(board).empty());

    ASSERT_TRUE(waitForBoard());
    settle();
    expectBoardPresentation();
    EXPECT_EQ(shownStatusColour(*form), gui::clGreen());
    for (QCheckBox* box : form->LedBoxes) {
        EXPECT_FALSE(box->isChecked());
    }
    EXPECT_EQ(writtenTo(board, 1), Reports{kAllOff});
}

TEST_F(BoardWindow, FollowsTheBoardBeingPluggedUnpluggedAndPluggedBack) {
    open();
    settle();
    expectNoBoardPresentation();

    const auto first = sim.plug(board::simulatedBoard());
    ASSERT_TRUE(waitForBoard());
    expectBoardPresentation();
    // The claim's own report has to be counted before the first click. clickBoxOn waits for the
    // count to rise, and a late claim report would end that wait before the click's write.
    writtenTo(first, 1);
    clickBoxOn(first, 2);
    clickBoxOn(first, 0);
    EXPECT_EQ(LedMask, 0x05);
    // Each report carries the whole mask, not just the box clicked: box 2 gives 0x04, then box 0
    // gives 0x04 | 0x01 = 0x05.
    EXPECT_EQ(sim.writtenReports(first), (Reports{kAllOff, {0x00, 0x04}, {0x00, 0x05}}));

    sim.unplug(first);
    ASSERT_TRUE(waitForNoBoard());
    EXPECT_EQ(form->BoardDevice, nullptr);
    expectNoBoardPresentation();
    EXPECT_EQ(sim.writtenReports(first).size(), 3u) << "nothing is written on unplug";

    const auto again = sim.plug(board::simulatedBoard());
    ASSERT_TRUE(waitForBoard());
    expectBoardPresentation();
    for (QCheckBox* box : form->LedBoxes) {
        EXPECT_FALSE(box->isChecked());
    }
    writtenTo(again, 1);
    clickBoxOn(again, 2);
    // 0x04 and not 0x05: box 0, ticked on the first board, was cleared by the unplug.
    EXPECT_EQ(sim.writtenReports(again), (Reports{kAllOff, {0x00, 0x04}}));
}

TEST_F(BoardWindow, DevicesWithAnotherVendorOrProductAreNeitherClaimedNorWrittenTo) {
    open();
    settle();
    struct Case {
        std::uint16_t vendor;
        std::uint16_t product;
    };
    const auto next = [](std::uint16_t id) { return static_cast<std::uint16_t>(id + 1); };
    // Either ID off by one, both IDs swapped, and all zero: a match on one ID alone, or on the
    // pair in any order, would be caught. The devices stay plugged in, so the list grows ahead of
    // the real board.
    const Case cases[] = {{board::kVendorId, next(board::kProductId)},
                          {next(board::kVendorId), board::kProductId},
                          {board::kProductId, board::kVendorId},
                          {0x0000, 0x0000}};
    std::vector<hid::sim::SimulatedBackend::DeviceId> others;
    for (const Case& c : cases) {
        others.push_back(sim.plug(otherDevice(c.vendor, c.product)));
        settle();
        EXPECT_EQ(form->BoardDevice, nullptr) << std::hex << c.vendor << ":" << c.product;
    }
    expectNoBoardPresentation();

    // Behind all of them in the list, the board is still found.
    const auto board = sim.plug(board::simulatedBoard());
    ASSERT_TRUE(waitForBoard());
    EXPECT_EQ(writtenTo(board, 1), Reports{kAllOff});
    for (auto other : others) {
        EXPECT_TRUE(sim.writtenReports(other).empty());
    }
}

TEST_F(BoardWindow, TwoBoardsTheSecondTakesOverWithinTheNotificationThatLosesTheFirst) {
    const auto first = sim.plug(board::simulatedBoard(u"FIRST"));
    const auto second = sim.plug(board::simulatedBoard(u"SECOND"));
    open();
    ASSERT_TRUE(waitForBoard());
    settle();
    // With two boards present, the one plugged in first is claimed and the other gets no report.
    EXPECT_EQ(writtenTo(first, 1), Reports{kAllOff});
    EXPECT_TRUE(sim.writtenReports(second).empty());
    clickBoxOn(first, 1);

    // Only a notification that finds no board would untick the boxes.
    sim.unplug(first);
    // Waiting for BoardDevice would prove nothing here, as it may still point to the first board.
    // Only the second board's first report shows the takeover.
    ASSERT_TRUE(waitFor([&] { return !sim.writtenReports(second).empty(); }));
    settle();
    EXPECT_EQ(sim.writtenReports(second), Reports{kAllOff});
    expectBoardPresentation();
    EXPECT_TRUE(form->LedBoxes[1]->isChecked());
    // The takeover sends all LEDs off but keeps the ticks and the mask. The next click on box 4
    // therefore sends 0x02 | 0x10 = 0x12, which lights box 1's LED again as well.
    EXPECT_EQ(LedMask, 0x02);

    clickBoxOn(second, 4);
    EXPECT_EQ(sim.writtenReports(second), (Reports{kAllOff, {0x00, 0x12}}));
    EXPECT_EQ(sim.writtenReports(first).size(), 2u);
}

TEST_F(BoardWindow, AnotherDeviceComingAndGoingLeavesTheHeldBoardAlone) {
    const auto board = sim.plug(board::simulatedBoard());
    open();
    ASSERT_TRUE(waitForBoard());
    writtenTo(board, 1);
    clickBoxOn(board, 0);
    hid::TJvHidDevice* const held = form->BoardDevice;

    const auto other = sim.plug(otherDevice(0x046D, 0xC077));
    settle();
    EXPECT_EQ(form->BoardDevice, held);
    expectBoardPresentation();
    EXPECT_TRUE(form->LedBoxes[0]->isChecked());

    sim.unplug(other);
    settle();
    EXPECT_EQ(form->BoardDevice, held);
    expectBoardPresentation();
    EXPECT_TRUE(form->LedBoxes[0]->isChecked());
    EXPECT_EQ(LedMask, 0x01);
    // Releasing and claiming the board again would have added a second all-off report.
    EXPECT_EQ(sim.writtenReports(board), (Reports{kAllOff, {0x00, 0x01}}));
}

TEST_F(BoardWindow, UpdateControlsBeforeTheLedBoxesAreKnownChangesNothing) {
    open();
    settle();
    const auto boxes = form->LedBoxes;
    form->LedBoxes.fill(nullptr);
    // The caption and the mask get values that the form does not show for either board state, so
    // any update would be visible.
    form->lblHIDstatus->setCaption(QStringLiteral("untouched"));
    LedMask = 0x5A;

    form->UpdateControls();
    EXPECT_EQ(status(), QStringLiteral("untouched"));
    EXPECT_EQ(LedMask, 0x5A);
    // Gives the form its boxes back before the fixture destroys it.
    form->LedBoxes = boxes;
}

TEST_F(BoardWindow, ClosingWithABoardHeldReleasesItAndWritesNothing) {
    const auto board = sim.plug(board::simulatedBoard());
    open();
    ASSERT_TRUE(waitForBoard());
    writtenTo(board, 1);
    clickBoxOn(board, 0);
    clickBoxOn(board, 7);
    // The claim, then 0x01 for box 0, then 0x81 once box 7 is added.
    ASSERT_EQ(sim.writtenReports(board).size(), 3u);

    form->close();
    form.reset();
    settle();
    EXPECT_EQ(sim.writtenReports(board).size(), 3u) << "the LEDs keep their state";
    // sim outlives the form, so it can still be asked after the window is destroyed whether a
    // channel was left open.
    EXPECT_EQ(sim.openChannelCount(board), 0);
}

}  // namespace
