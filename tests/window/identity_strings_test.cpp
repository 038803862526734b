/*
 * Checks the four buttons that read a board's identity strings into labels. A click starts a read
 * whose answer comes later, so most tests click through clickAndWaitForLabel, which marks the
 * label and waits until the mark is replaced. Counting the string requests that reach the
 * simulated board shows which answers are kept and which are asked for again. The last test holds
 * an answer back to show that the window does not depend on it.
 */
#include <functional>

#include "board/simulated_board.h"
#include "tests/hid/rescue_if_stuck.h"
#include "tests/window/board_window.h"

namespace {

using hid::sim::DeviceProfile;

class IdentityStrings : public BoardWindow {
protected:
    // The window is opened first, so the board arrives as a plug while it is running. A failed
    // claim is only reported with EXPECT, because ASSERT cannot be used in a function that returns
    // a value.
    hid::sim::SimulatedBackend::DeviceId openWithBoard(DeviceProfile profile) {
        open();
        const auto board = sim.plug(std::move(profile));
        EXPECT_TRUE(waitForBoard());
        return board;
    }
};

// The values index the array of buttons and labels in the test below, so both must keep the same
// order.
enum class Pair { Vendor, Product, Serial, Interface };

TEST_F(IdentityStrings, EachButtonShowsItsStringByTheLabelRules) {
    const std::u16string long254(254, u'W');
    struct Case {
        const char* name;
        Pair pair;
        std::function<void(DeviceProfile&)> device;
        QString shown;
        int requestsFirst;   // string requests made by the first click
        int requestsSecond;  // and by a second one
    };
    const Case cases[] = {
        {"vendor", Pair::Vendor, [](DeviceProfile&) {}, "Tolvane", 1, 0},
        {"no manufacturer string", Pair::Vendor, [](DeviceProfile& d) { d.manufacturer.reset(); },
         "", 1, 1},
        {"empty manufacturer string", Pair::Vendor, [](DeviceProfile& d) { d.manufacturer = u""; },
         "", 1, 1},
        {"product", Pair::Product, [](DeviceProfile&) {}, "Dorlit Evaluation Board", 1, 0},
        {"serial", Pair::Serial, [](DeviceProfile&) {}, "DORLIT-0001", 2, 0},
        {"serial equal to the language list", Pair::Serial,
         [](DeviceProfile& d) { d.serialNumber = std::u16string(1, char16_t{0x0409}); }, "", 2, 2},
        {"serial starting with the language list", Pair::Serial,
         [](DeviceProfile& d) {
             // Two literals, because a hex escape takes every hex digit that follows: in one
             // literal, 0042 would become part of the escape.
             d.serialNumber =
                 u"\x0409"
                 u"0042";
         },
         "", 2, 2},
        {"language list unreadable", Pair::Serial, [](DeviceProfile& d) { d.languageIds.reset(); },
         "", 2, 2},
        {"empty serial", Pair::Serial, [](DeviceProfile& d) { d.serialNumber = u""; }, "", 2, 2},
        {"interface", Pair::Interface, [](DeviceProfile&) {}, "Dorlit HID Interface", 1, 1},
        {"no interface string", Pair::Interface,
         [](DeviceProfile& d) { d.indexedStrings.erase(board::kInterfaceStringIndex); }, "", 1, 1},
        {"254 characters", Pair::Product, [&](DeviceProfile& d) { d.product = long254; },
         QString::fromStdU16String(long254), 1, 0},
        {"outside Windows-1252", Pair::Vendor,
         [](DeviceProfile& d) { d.manufacturer = u"Zephan \u4E2D \u20AC \xD800 \u00E9"; },
         "Zephan ? \u20AC ? \u00E9", 1, 0},
        {"outside Windows-1252, indexed", Pair::Interface,
         [](DeviceProfile& d) { d.indexedStrings[board::kInterfaceStringIndex] = u"\u2603 HID"; },
         "? HID", 1, 1},
        {"ampersands", Pair::Product, [](DeviceProfile& d) { d.product = u"Dorlit && &Zephan"; },
         "Dorlit && &Zephan", 1, 0},
        {"markup", Pair::Interface,
         [](DeviceProfile& d) {
             d.indexedStrings[board::kInterfaceStringIndex] = u"<b>HID</b> <a href=\"x\">x</a>";
         },
         "<b>HID</b> <a href=\"x\">x</a>", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh profile for each row keeps one row's change out of the next.
        DeviceProfile profile = board::simulatedBoard();
        c.device(profile);
        const auto board = openWithBoard(profile);
        const std::pair<QPushButton*, gui::CaptionLabel*> pairs[] = {{form->Button1, form->Label1},
                                                                     {form->Button2, form->Label2},
                                                                     {form->Button3, form->Label3},
                                                                     {form->Button5, form->Label4}};
        // Pair::Interface is 3 and selects Button5 with Label4; the numbers in those names do not
        // match.
        const auto [button, label] = pairs[static_cast<int>(c.pair)];

        // Taken after the claim, so requests made while claiming are not counted.
        const int before = sim.stringRequestCount(board);
        ASSERT_TRUE(clickAndWaitForLabel(button, label));
        EXPECT_EQ(label->caption(), c.shown);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(sim.stringRequestCount(board) - before, c.requestsFirst);

        ASSERT_TRUE(clickAndWaitForLabel(button, label));
        EXPECT_EQ(label->caption(), c.shown);
        // Counted from the same start as the first click: an empty serial must reach 2 + 2 = 4, a
        // normal one stays at 2 + 0 = 2.
        EXPECT_EQ(sim.stringRequestCount(board) - before, c.requestsFirst + c.requestsSecond);
        // The next row opens its own window and plugs in its own board, so this window and board
        // must be gone by then.
        form.reset();
        sim.unplug(board);
        settle();
    }
}

TEST_F(IdentityStrings, LabelsKeepTheirTextsAcrossUnplugAndTheNextClickAsksAgain) {
    const auto first = openWithBoard(board::simulatedBoard(u"FIRST"));
    const std::vector<gui::CaptionLabel*> labels{form->Label1, form->Label2, form->Label3,
                                                 form->Label4};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // buttons() lists Button1, Button2, Button3 and Button5, the same order as the labels
        // above.
        ASSERT_TRUE(clickAndWaitForLabel(buttons()[i], labels[i]));
    }
    const QStringList fetched{"Tolvane", "Dorlit Evaluation Board", "FIRST",
                              "Dorlit HID Interface"};
    auto shown = [&] {
        return QStringList{form->Label1->caption(), form->Label2->caption(),
                           form->Label3->caption(), form->Label4->caption()};
    };
    EXPECT_EQ(shown(), fetched);

    sim.unplug(first);
    ASSERT_TRUE(waitForNoBoard());
    EXPECT_EQ(shown(), fetched);

    DeviceProfile renamed = board::simulatedBoard(u"SECOND");
    renamed.manufacturer = u"Tolvane Semiconductors";
    const auto second = sim.plug(renamed);
    ASSERT_TRUE(waitForBoard());
    // Claiming a board does not touch the labels: they show the first board's strings until a
    // button is clicked.
    EXPECT_EQ(shown(), fetched);
    const int before = sim.stringRequestCount(second);
    ASSERT_TRUE(clickAndWaitForLabel(form->Button1, form->Label1));
    EXPECT_EQ(form->Label1->caption(), QStringLiteral("Tolvane Semiconductors"));
    // One request to the new board proves that the string kept from the first one is not reused.
    EXPECT_EQ(sim.stringRequestCount(second) - before, 1);
}

TEST_F(IdentityStrings, ClicksWithoutABoardChangeNothing) {
    open();
    settle();
    // The handlers are called directly, since without a board the buttons are disabled and a mouse
    // click would not reach them.
    form->Button1Click();
    form->Button2Click();
    form->Button3Click();
    form->Button5Click();
    EXPECT_EQ(form->Label1->caption(), QStringLiteral("Vendor Name"));
    EXPECT_EQ(form->Label2->caption(), QStringLiteral("Product Name"));
    EXPECT_EQ(form->Label3->caption(), QStringLiteral("Serial Number"));
    EXPECT_EQ(form->Label4->caption(), QStringLiteral("Interface"));
}

}  // namespace

namespace {

TEST_F(IdentityStrings, ABoardThatNeverAnswersLeavesTheWindowAnsweringAndClosing) {
    open();
    countDeliveries();
    const auto board = sim.plug(board::simulatedBoard());
    ASSERT_TRUE(waitForBoard());
    ASSERT_TRUE(waitForReading());
    sim.setStringsBlocked(board, true);
    // Clicked without clickAndWaitForLabel, which would wait for the answer that is being held
    // back and would overwrite the caption checked below.
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    // From here on the read is known to be stuck inside the board, not merely queued.
    ASSERT_TRUE(waitFor([&] { return sim.blockedStringCount(board) == 1; }));
    {
        // Lifting the block is the way out for a window that waits for the read;
        // returnedOnItsOwn() then tells whether that was needed. Everything that might wait,
        // closing and destroying the form included, has to happen inside this scope.
        RescueIfStuck guard([&] { sim.setStringsBlocked(board, false); });
        EXPECT_EQ(form->Label1->caption(), QStringLiteral("Vendor Name")) << "no answer yet";
        clickBoxOn(board, 2);
        EXPECT_EQ(LedMask, 0x04);
        sim.sendInputReport(board, {0x00, 0x01});
        EXPECT_TRUE(waitFor([&] { return delivered == 1; }));
        EXPECT_EQ(form->StaticText1->caption(), QStringLiteral("INT1 pressed"));
        form->close();
        form.reset();
        EXPECT_TRUE(guard.returnedOnItsOwn()) << "the window waited for the board";
    }
    sim.setStringsBlocked(board, false);
    // The form is already gone, so the channel has to be closed without its help once the held
    // read can end; that takes a moment, hence the wait.
    EXPECT_TRUE(waitFor([&] { return sim.openChannelCount(board) == 0; }));
}

}  // namespace
