/*
 * Clicks the LED boxes and compares what the simulated board received. Box number n stands for bit
 * n of LedMask, and a report is a zero ID byte followed by that whole mask. The expected lists
 * start with kAllOff, the report written before the first click, so the tests call
 * writtenTo(board, 1) before they click. Comparing complete lists also catches a surplus report,
 * not only a wrong one.
 */
#include "board/simulated_board.h"
#include "tests/hid/rescue_if_stuck.h"
#include "tests/window/board_window.h"

namespace {

TEST_F(BoardWindow, EveryToggleWritesTheWholeLedByte) {
    struct Case {
        const char* name;
        std::vector<int> clicks;        // boxes clicked in turn, by bit
        std::vector<std::uint8_t> led;  // the LED byte of each report written
    };
    // A click flips its own bit and leaves the others: 0, 7, 0 gives 0x01, then 0x81, then 0x80.
    // In the last row, clearing bit 5 (0x20) takes 0xFF to 0xDF.
    const Case cases[] = {
        {"tick P1.16, tick P1.23, clear P1.16", {0, 7, 0}, {0x01, 0x81, 0x80}},
        {"tick all eight",
         {0, 1, 2, 3, 4, 5, 6, 7},
         {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF}},
        {"tick and clear P1.18", {2, 2}, {0x04, 0x00}},
        {"clear from all on",
         {0, 1, 2, 3, 4, 5, 6, 7, 5},
         {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF, 0xDF}},
    };
    // One window serves all cases. The unplug that ends each case has to clear the mask, or the
    // next case's first report would carry old bits.
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto board = sim.plug(board::simulatedBoard());
        ASSERT_TRUE(waitForBoard());
        writtenTo(board, 1);
        for (int bit : c.clicks) {
            clickBoxOn(board, bit);
        }
        Reports expected{kAllOff};
        for (std::uint8_t led : c.led) {
            expected.push_back({0x00, led});
        }
        EXPECT_EQ(sim.writtenReports(board), expected);
        EXPECT_EQ(LedMask, c.led.back());
        sim.unplug(board);
        ASSERT_TRUE(waitForNoBoard());
    }
}

TEST_F(BoardWindow, AFailedWriteKeepsTheTickAndTheBitForTheNextWrite) {
    const auto board = sim.plug(board::simulatedBoard());
    open();
    ASSERT_TRUE(waitForBoard());
    writtenTo(board, 1);
    sim.setWriteFails(board, true);
    clickBoxOn(board, 3);
    EXPECT_TRUE(form->LedBoxes[3]->isChecked());
    EXPECT_EQ(LedMask, 0x08);
    // The failed report is not in the board's list, though its bit stays in the mask. The next
    // click therefore writes 0x08 and 0x01 together, 0x09.
    EXPECT_EQ(sim.writtenReports(board), Reports{kAllOff});

    sim.setWriteFails(board, false);
    clickBoxOn(board, 0);
    EXPECT_EQ(sim.writtenReports(board), (Reports{kAllOff, {0x00, 0x09}}));
}

TEST_F(BoardWindow, TheFirstTickAfterAnUnplugAndANewClaimCarriesOnlyItsOwnBit) {
    const auto first = sim.plug(board::simulatedBoard());
    open();
    ASSERT_TRUE(waitForBoard());
    writtenTo(first, 1);
    clickBoxOn(first, 0);
    // The mask is now 0x81. Were it kept over the unplug, the tick of bit 2 on the second board
    // would write 0x85 instead of 0x04.
    clickBoxOn(first, 7);
    sim.unplug(first);
    ASSERT_TRUE(waitForNoBoard());

    const auto second = sim.plug(board::simulatedBoard());
    ASSERT_TRUE(waitForBoard());
    writtenTo(second, 1);
    clickBoxOn(second, 2);
    EXPECT_EQ(sim.writtenReports(second), (Reports{kAllOff, {0x00, 0x04}}));
}

TEST_F(BoardWindow, UnplugUnticksTheBoxesWithoutRunningLedClick) {
    const auto board = sim.plug(board::simulatedBoard());
    open();
    ASSERT_TRUE(waitForBoard());
    writtenTo(board, 1);
    for (int bit : {1, 4, 6}) {
        clickBoxOn(board, bit);
    }
    // Taken before the unplug, so that a report written by the unticking would show as a higher
    // count.
    const std::size_t writes = sim.writtenReports(board).size();
    sim.unplug(board);
    ASSERT_TRUE(waitForNoBoard());
    expectNoBoardPresentation();
    EXPECT_EQ(sim.writtenReports(board).size(), writes);
}

// A board whose firmware stops taking output reports: the clicks, the INT1 reports and the
// closing of the window all go on without waiting for it.
TEST_F(BoardWindow, ABoardThatStopsTakingReportsNeitherFreezesTheWindowNorItsClosing) {
    const auto board = sim.plug(board::simulatedBoard());
    open();
    countDeliveries();
    ASSERT_TRUE(waitForBoard());
    ASSERT_TRUE(waitForReading());
    writtenTo(board, 1);
    sim.setWritesBlocked(board, true);
    clickBox(0);
    // From here the write of 0x01 is held inside the board, so what follows runs against a write
    // that has not returned.
    ASSERT_TRUE(waitFor([&] { return sim.blockedWriteCount(board) == 1; }));
    {
        // Lets the writes through if the steps below get stuck, so that a window waiting for the
        // board fails the test instead of hanging it.
        RescueIfStuck guard([&] { sim.setWritesBlocked(board, false); });
        clickBox(1);
        clickBox(2);
        sim.sendInputReport(board, {0x00, 0x01});
        EXPECT_TRUE(waitFor([&] { return delivered == 1; }));
        EXPECT_EQ(form->StaticText1->caption(), QStringLiteral("INT1 pressed"));
        // Boxes 0, 1 and 2 are all in the mask although the board has taken none of these clicks
        // yet.
        EXPECT_EQ(LedMask, 0x07);
        form->close();
        form.reset();
        EXPECT_TRUE(guard.returnedOnItsOwn()) << "the window waited for the board";
    }
    sim.setWritesBlocked(board, false);
    // The channel count is waited for, not read once, because the held write can finish only after
    // the line above and the form is already gone by then.
    EXPECT_TRUE(waitFor([&] { return sim.openChannelCount(board) == 0; }));
    EXPECT_EQ(sim.writtenReports(board), (Reports{kAllOff, {0x00, 0x01}}))
        << "the report held at the close arrives; nothing after it";
}

}  // namespace
