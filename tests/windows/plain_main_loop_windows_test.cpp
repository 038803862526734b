/*
 * Runs PlainMainLoop on Windows against the two things that must end its wait: a callback posted
 * from another thread and a message for a window. In both tests a helper thread acts after a short
 * delay while the loop waits for a condition. A last test checks that watching a descriptor is
 * refused.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/hid/main_loop/plain_main_loop.h"

namespace {

using namespace std::chrono_literals;

// A post() from another thread ends a wait of the loop at once.
TEST(PlainMainLoopOnWindows, PostFromAnotherThreadWakesTheWait) {
    hid::PlainMainLoop loop;
    bool ran = false;
    std::thread poster([&] {
        // Gives the loop time to enter its wait; the 10 s limit turns a lost wake-up into a
        // failure instead of a hang.
        std::this_thread::sleep_for(50ms);
        loop.post([&] { ran = true; });
    });
    EXPECT_TRUE(loop.runUntil([&] { return ran; }, 10s));
    poster.join();
}

// Windows made on the loop's thread get their messages, as the device-change window must.
TEST(PlainMainLoopOnWindows, DispatchesWindowMessagesOfItsThread) {
    hid::PlainMainLoop loop;
    // A lambda without captures is needed to convert to a window procedure, so the counter is
    // static, and it is reset for repeated runs in one process.
    static int received = 0;
    received = 0;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam) -> LRESULT {
        if (message == WM_APP) {
            ++received;
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    };
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ZephanLoopTest";
    ASSERT_NE(::RegisterClassExW(&windowClass), 0);
    // HWND_MESSAGE makes a message-only window, never shown. Its messages go to the queue of this
    // thread, the one that runs the loop.
    const HWND window = ::CreateWindowExW(0, L"ZephanLoopTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                          nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);

    std::thread poster([window] {
        std::this_thread::sleep_for(50ms);
        ::PostMessageW(window, WM_APP, 0, 0);
    });
    EXPECT_TRUE(loop.runUntil([] { return received == 1; }, 10s));
    // The poster must be done with the window before it is destroyed.
    poster.join();
    ::DestroyWindow(window);
    ::UnregisterClassW(L"ZephanLoopTest", windowClass.hInstance);
}

TEST(PlainMainLoopOnWindows, WatchingDescriptorsIsNotOffered) {
    hid::PlainMainLoop loop;
    // A null result tells the caller that nothing is being watched.
    EXPECT_EQ(loop.watchReadable(0, [] {}), nullptr);
}

}  // namespace
