#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>

#include "app/zephan_form.h"
#include "board/dorlit_board.h"
#include "platform/gui/qt_main_thread.h"
#include "tests/window/board_window.h"

namespace {

// The program as it starts on this machine's own HID system. Where no board is attached (a
// container without hidraw devices or udev, a desktop without the board), the window must come
// up in the no-board presentation and keep handling its loop.
class SystemBackendStart : public BoardWindow {};

TEST_F(SystemBackendStart, WithoutABoardTheWindowShowsNoBoardAndStaysResponsive) {
    const std::shared_ptr<hid::HidBackend> backend = hid::makeSystemBackend({});
    for (const auto& listed : backend->listDevices()) {
        auto channel = backend->open(listed, hid::OpenMode::QueryOnly);
        hid::DeviceAttributes attributes;
        if (channel && channel->readAttributes(attributes) &&
            board::isBoard(attributes.VendorID, attributes.ProductID)) {
            GTEST_SKIP() << "a Dorlit board is attached to this machine";
        }
    }

    // The window goes before the backend it uses, also when an assertion ends the test early.
    struct CloseFirst {
        std::unique_ptr<TfrmMain>& window;
        ~CloseFirst() { window.reset(); }
    } closeFirst{form};
    form = std::make_unique<TfrmMain>(backend, mainThread);
    form->show();
    bool loopRan = false;
    mainThread.post([&] { loopRan = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loopRan; }, 5000));
    QTest::qWait(100);
    expectNoBoardPresentation();
}

}  // namespace
