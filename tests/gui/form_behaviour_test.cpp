/*
 * Checks that the action given to gui::FirstActivation runs inside the window's first show(),
 * ahead of a call posted earlier, and that no later show, restore or activation repeats it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/gui/form_behaviour.h"
#include "platform/gui/qt_main_thread.h"

namespace {

TEST(FirstActivation, RunsOnceInsideTheFirstShowBeforeAnythingQueuedEarlier) {
    gui::QtMainThread mainThread;
    std::vector<std::string> order;
    QWidget window;
    new gui::FirstActivation(&window, [&] { order.push_back("activate"); });
    mainThread.post([&] { order.push_back("queued before show"); });

    window.show();
    // Checked before the loop has run, so the posted call is still waiting and only show() itself
    // can have added the entry.
    EXPECT_EQ(order, std::vector<std::string>{"activate"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 5000));
    EXPECT_EQ(order.back(), "queued before show");

    // Minimising and restoring, hiding and showing, and the desktop activating the window
    // again after another program had the focus run nothing.
    QWidget otherProgram;
    otherProgram.show();
    window.showMinimized();
    window.showNormal();
    window.hide();
    window.show();
    window.activateWindow();
    QCoreApplication::processEvents();
    // Sent by hand as well, since the desktop may not grant activateWindow().
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    QTest::qWait(20);
    EXPECT_EQ(order.size(), 2u);
}

}  // namespace
