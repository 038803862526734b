// A board the user may not open for reading and writing: the window says so in a warning box,
// once per plug, from the main loop, and goes on with its work while the box is shown.
#include <QMessageBox>
#include <QTimer>

#include "board/simulated_board.h"
#include "platform/gui/application.h"
#include "tests/window/board_window.h"

namespace {

constexpr const char* kNode = "/dev/hidraw7";

hid::sim::DeviceProfile boardWithoutAccess() {
    hid::sim::DeviceProfile profile = board::simulatedBoard();
    profile.path = kNode;
    profile.opensReadWrite = false;
    profile.readWriteRefusal = hid::OpenRefusal::AccessDenied;
    return profile;
}

class AccessWarning : public BoardWindow {
protected:
    void SetUp() override {
        // A box run in a nested loop would hold the test inside the loop; this ends it.
        QObject::connect(&rescue_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                heldTheLoop = true;
                box->reject();
            }
        });
        rescue_.setSingleShot(true);
        rescue_.start(20000);
    }

    // The warning box on show over the window, or none.
    QMessageBox* shownBox() const {
        for (auto* box : form->findChildren<QMessageBox*>()) {
            if (box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }

    int boxesShown = 0;
    QString statusWhenShown;
    bool heldTheLoop = false;

    const char* noBox() const {
        return heldTheLoop ? "the box held the main loop" : "no box came up";
    }

    // Waits for a box to come up; notes the status line as it is at that moment.
    bool waitForBox() {
        const bool shown = waitFor([&] { return shownBox() != nullptr; });
        if (shown) {
            ++boxesShown;
            statusWhenShown = status();
        }
        return shown;
    }

    void dismiss() {
        if (QMessageBox* box = shownBox()) {
            box->button(QMessageBox::Ok)->click();
        }
        settle();
    }

private:
    QTimer rescue_;
};

TEST_F(AccessWarning, SaysWhichNodeAndWhatGrantsAccessOncePerPlug) {
    auto board = sim.plug(boardWithoutAccess());
    open();
    // Never from inside the controller's handler: the main loop opens it afterwards.
    bool shownInHandler = false;
    auto handler = form->HidCtl->OnDeviceChange;
    form->HidCtl->OnDeviceChange = [&, handler] {
        handler();
        shownInHandler = shownInHandler || shownBox() != nullptr;
    };
    ASSERT_TRUE(waitForBox()) << noBox();
    EXPECT_FALSE(shownInHandler);
    EXPECT_EQ(statusWhenShown, QStringLiteral("Dorlit Board detected"))
        << "the box comes after the presentation";
    const QMessageBox* box = shownBox();
    EXPECT_EQ(box->windowTitle(), gui::Application::title());
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->textFormat(), Qt::PlainText) << "a device path is never markup";
    EXPECT_EQ(box->text(), QString::fromStdString(board::accessDeniedText(kNode)));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    expectBoardPresentation();
    dismiss();

    // Another notification for the same plug says nothing more.
    sim.plug(otherDevice(0x046D, 0xC077));
    settle();
    EXPECT_EQ(shownBox(), nullptr);

    // The next plug of the board is told again.
    sim.unplug(board);
    ASSERT_TRUE(waitForNoBoard());
    board = sim.plug(boardWithoutAccess());
    ASSERT_TRUE(waitForBox()) << noBox();
    dismiss();
    settle();
    EXPECT_EQ(boxesShown, 2);
    EXPECT_FALSE(heldTheLoop);
}

TEST_F(AccessWarning, ABoardThatOpensGetsNoBox) {
    const auto board = sim.plug(board::simulatedBoard());
    open();
    ASSERT_TRUE(waitForBoard());
    writtenTo(board, 1);
    settle();
    EXPECT_EQ(shownBox(), nullptr);
}

TEST_F(AccessWarning, WhileTheBoxIsShownDeviceChangesAndReadingGoOn) {
    const auto denied = sim.plug(boardWithoutAccess());
    open();
    countDeliveries();
    ASSERT_TRUE(waitForBox()) << noBox();

    sim.unplug(denied);
    ASSERT_TRUE(waitForNoBoard());
    const auto board = sim.plug(board::simulatedBoard());
    ASSERT_TRUE(waitForBoard());
    ASSERT_TRUE(waitForReading());
    sim.sendInputReport(board, {0x00, 0x01});
    EXPECT_TRUE(waitFor([&] { return delivered == 1; }));
    EXPECT_EQ(form->StaticText1->caption(), QStringLiteral("INT1 pressed"));
    EXPECT_NE(shownBox(), nullptr) << "the box stays until the user dismisses it";
    EXPECT_FALSE(heldTheLoop);
    dismiss();
}

TEST_F(AccessWarning, AReplugWhileTheBoxIsOpenBringsItUpToDateRatherThanAddingOne) {
    const auto denied = sim.plug(boardWithoutAccess());
    open();
    ASSERT_TRUE(waitForBox()) << noBox();

    sim.unplug(denied);
    ASSERT_TRUE(waitForNoBoard());
    auto replugged = boardWithoutAccess();
    replugged.path = "/dev/hidraw8";
    sim.plug(replugged);
    const QString told = QString::fromStdString(board::accessDeniedText("/dev/hidraw8"));
    EXPECT_TRUE(waitFor([&] { return shownBox() != nullptr && shownBox()->text() == told; }))
        << "the box still names the node that is gone";
    int shown = 0;
    for (auto* box : form->findChildren<QMessageBox*>()) {
        shown += box->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shown, 1);
    dismiss();
}

}  // namespace
