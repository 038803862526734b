// The Windows backend's device-change window on Qt's event loop. The system sends its device
// notifications to the window from another thread; they arrive only while the window's thread
// dispatches messages, which on the program's main thread Qt's event dispatcher does.
#include <windows.h>

#include <dbt.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>

#include "platform/gui/qt_main_thread.h"
#include "platform/hid/windows/device_change_window.h"
#include "platform/hid/windows/path_identities.h"

namespace {

// The HID interface class; the notifications below are sent by the test, so any would do.
constexpr GUID kHidClass = {
    0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr wchar_t kBoardPath[] =
    LR"(\\?\hid#vid_04cc&pid_1235#7&2f1c4a3&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";

// The message-only window of `watch`, found by the class name it registers.
HWND windowOf(const hid::windows::DeviceChangeWindow* watch) {
    wchar_t name[64];
    std::swprintf(name, 64, L"ZephanHidDeviceChange%p", static_cast<const void*>(watch));
    return ::FindWindowExW(HWND_MESSAGE, nullptr, name, nullptr);
}

// What the system sends when the board's interface goes away.
struct RemovalNotice {
    DEV_BROADCAST_DEVICEINTERFACE_W header{};
    wchar_t nameRest[sizeof kBoardPath / sizeof(wchar_t)]{};

    RemovalNotice() {
        header.dbcc_size = sizeof *this;
        header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        header.dbcc_classguid = kHidClass;
        std::wmemcpy(header.dbcc_name, kBoardPath, sizeof kBoardPath / sizeof(wchar_t));
    }
};

// Sends WM_DEVICECHANGE from a thread of its own, as the system does; gives up after a minute
// so that a loop that never dispatches fails the test instead of hanging it.
class SystemSender {
public:
    SystemSender(HWND window, WPARAM event, const void* data)
        : thread_([this, window, event, data] {
              DWORD_PTR result = 0;
              answered_ = ::SendMessageTimeoutW(window, WM_DEVICECHANGE, event,
                                                reinterpret_cast<LPARAM>(data), SMTO_NORMAL, 60000,
                                                &result) != 0;
              done_ = true;
          }) {}
    ~SystemSender() { thread_.join(); }
    bool done() const { return done_; }
    bool answered() const { return answered_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<bool> answered_{false};
    std::thread thread_;
};

TEST(DeviceChangeWindowOnQtLoop, NotificationsFromAnotherThreadBecomeOneRescanOnTheMainThread) {
    gui::QtMainThread mainThread;
    auto identities = std::make_shared<hid::windows::PathIdentities>();
    const std::string boardPath(std::begin(kBoardPath), std::end(kBoardPath) - 1);
    const std::string identityBefore = identities->instanceIdFor(boardPath);
    int rescans = 0;
    bool rescannedOffMainThread = false;
    QThread* const guiThread = QThread::currentThread();
    const auto watch =
        hid::windows::DeviceChangeWindow::make(kHidClass, mainThread, identities, [&] {
            ++rescans;
            rescannedOffMainThread |= QThread::currentThread() != guiThread;
        });
    ASSERT_NE(watch, nullptr) << "the window or its notification registration failed";
    const HWND window = windowOf(watch.get());
    ASSERT_NE(window, nullptr);

    const RemovalNotice removal;
    {
        SystemSender system(window, DBT_DEVICEREMOVECOMPLETE, &removal);
        EXPECT_TRUE(QTest::qWaitFor([&] { return system.done() && rescans > 0; }, 90000))
            << "still waiting: notification " << (system.done() ? "delivered" : "not delivered")
            << ", rescans " << rescans;
        EXPECT_TRUE(system.answered()) << "the window never took the notification";
    }
    EXPECT_EQ(rescans, 1);
    EXPECT_FALSE(rescannedOffMainThread);
    EXPECT_NE(identities->instanceIdFor(boardPath), identityBefore)
        << "the removal did not start a new generation of the board's path";

    // An arrival afterwards is a rescan of its own.
    {
        SystemSender system(window, DBT_DEVICEARRIVAL, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return system.done() && rescans > 1; }, 90000))
            << "still waiting: notification " << (system.done() ? "delivered" : "not delivered")
            << ", rescans " << rescans;
    }
    EXPECT_EQ(rescans, 2);
}

TEST(DeviceChangeWindowOnQtLoop, ARescanStillQueuedWhenTheWatchEndsIsDropped) {
    gui::QtMainThread mainThread;
    int rescans = 0;
    auto watch = hid::windows::DeviceChangeWindow::make(
        kHidClass, mainThread, std::make_shared<hid::windows::PathIdentities>(),
        [&] { ++rescans; });
    ASSERT_NE(watch, nullptr);
    // Sent from the main thread itself, so it runs at once and queues the rescan.
    ::SendMessageW(windowOf(watch.get()), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    watch.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(rescans, 0);
}

}  // namespace
