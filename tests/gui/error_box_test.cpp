/*
 * Checks how an error message is worded and how an exception thrown in an event handler reaches
 * the error box. Each case throws from a different kind of handler, a ModalBoxWatch records the
 * box and dismisses it, and a call posted afterwards shows that the loop still runs. The cases
 * share one window, one QtMainThread and, on Unix, one pipe, so each must leave them usable for
 * the next.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/qt_main_thread.h"
#include "tests/gui/modal_box_watch.h"

namespace {

TEST(ErrorBoxText, AppendsAFullStopAfterCharactersAboveIt) {
    struct Case {
        QString message;
        QString shown;
    };
    // What counts is the code of the last character compared with that of '.', 0x2E. The space,
    // '!', ')', ',' and '-' lie below it and stay bare. '/' (0x2F), '5', '?' and the u-umlaut lie
    // above it, so "Asks?" becomes "Asks?.". An empty message stays empty.
    const Case cases[] = {
        {"Device failed", "Device failed."},
        {"Ends with a full stop.", "Ends with a full stop."},
        {"Ends with a comma,", "Ends with a comma,"},
        {"Ends with a hyphen-", "Ends with a hyphen-"},
        {"Ends with a bang!", "Ends with a bang!"},
        {"Ends with a space ", "Ends with a space "},
        {"Ends in (brackets)", "Ends in (brackets)"},
        {"Ends with a slash/", "Ends with a slash/."},
        {"Asks?", "Asks?."},
        {"Error 5", "Error 5."},
        {"Fehler \u00fc", "Fehler \u00fc."},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gui::errorBoxText(c.message), c.shown) << c.message.toStdString();
    }
}

// An exception escaping a handler, whatever raised it, shows one error box and the loop goes on.
TEST(ErrorNet, EveryKindOfHandlerEndsInTheErrorBoxAndTheLoopGoesOn) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Go"), &window);
    auto* edit = new QLineEdit(&window);
    edit->move(0, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Throws while an event is being filtered, before the line edit sees the key. Other events
    // return false and go on to the edit as usual.
    struct KeyThrower : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) {
                throw std::runtime_error("Key handler failed");
            }
            return false;
        }
    } keyThrower;
    QObject::connect(button, &QPushButton::clicked,
                     [] { throw std::runtime_error("Click handler failed"); });
    edit->installEventFilter(&keyThrower);

    gui::QtMainThread mainThread;

    struct Case {
        const char* source;
        std::function<void()> raise;
        QString shown;
    };
    std::vector<Case> cases = {
        {"queued call",
         [&] { mainThread.post([] { throw std::runtime_error("Queued call failed"); }); },
         "Queued call failed."},
        {"timer",
         [&] { QTimer::singleShot(0, &window, [] { throw std::runtime_error("Timer failed!"); }); },
         "Timer failed!"},
        {"mouse click", [&] { QTest::mouseClick(button, Qt::LeftButton); },
         "Click handler failed."},
        {"key press", [&] { QTest::keyClick(edit, Qt::Key_A); }, "Key handler failed."},
        {"other thrown value", [&] { mainThread.post([] { throw 42; }); }, "Unknown error."},
    };
#ifdef Q_OS_UNIX
    // The device watch of the Linux backend; the Windows backend watches no descriptors.
    std::array<int, 2> pipeEnds{};
    ASSERT_EQ(::pipe(pipeEnds.data()), 0);
    std::unique_ptr<hid::Subscription> watch;
    cases.push_back({"socket notifier",
                     [&] {
                         watch = mainThread.watchReadable(pipeEnds[0], [&] {
                             // The byte is never read, so the descriptor stays readable. Ending
                             // the watch before the throw keeps this callback from firing again,
                             // which would open more boxes and break the count of one below.
                             watch.reset();
                             throw std::runtime_error("Device watch failed");
                         });
                         ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1);
                     },
                     "Device watch failed."});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Must be in place before raise(): QTest delivers the click and the key press
        // synchronously, so their box may open, and need dismissing, before raise() returns.
        ModalBoxWatch boxes;
        c.raise();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen().empty(); }, 5000));
        const ModalBoxWatch::Seen& box = boxes.seen().front();
        EXPECT_EQ(box.caption, QStringLiteral("Zephan Demonstration"));
        EXPECT_EQ(box.text, c.shown);
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(box.format, Qt::PlainText);

        bool wentOn = false;
        // Goes through the same queue after the box has closed. The count that follows also shows
        // that no second box opened meanwhile.
        mainThread.post([&] { wentOn = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return wentOn; }, 5000));
        EXPECT_EQ(boxes.seen().size(), 1u);
    }
#ifdef Q_OS_UNIX
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
#endif
}

}  // namespace
