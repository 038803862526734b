/*
 * Tests gui::QtMainThread as a queue that carries calls from other threads to the main thread, and
 * as a watch on file descriptors. Queued calls and watch callbacks run only while the event loop
 * is turning, so the tests wait with qWaitFor or process events before they look at results.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <QThread>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/gui/qt_main_thread.h"

namespace {

TEST(QtMainThread, CallsPostedFromManyThreadsRunOnTheMainThreadInPostingOrder) {
    constexpr int kThreads = 4;
    constexpr int kCallsEach = 2000;
    gui::QtMainThread mainThread;
    std::array<std::vector<int>, kThreads> ran;
    std::atomic<int> offMainThread{0};
    QThread* const guiThread = QThread::currentThread();
    {
        // The jthreads join at the end of this scope, so all 8000 calls are posted before the wait
        // begins. The vectors need no lock, because the posted calls fill them on the main thread.
        std::vector<std::jthread> posters;
        for (int t = 0; t < kThreads; ++t) {
            posters.emplace_back([&, t] {
                for (int n = 0; n < kCallsEach; ++n) {
                    mainThread.post([&, t, n] {
                        if (QThread::currentThread() != guiThread) {
                            ++offMainThread;
                        }
                        ran[static_cast<std::size_t>(t)].push_back(n);
                    });
                }
            });
        }
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& calls : ran) {
                if (calls.size() != kCallsEach) {
                    return false;
                }
            }
            return true;
        },
        10000));
    EXPECT_EQ(offMainThread.load(), 0);
    for (const auto& calls : ran) {
        // Order is checked per posting thread; how the four sequences interleave is left open.
        for (int n = 0; n < kCallsEach; ++n) {
            ASSERT_EQ(calls[static_cast<std::size_t>(n)], n);
        }
    }
}

TEST(QtMainThread, CallsStillQueuedAtItsEndAreDropped) {
    bool ran = false;
    {
        gui::QtMainThread mainThread;
        mainThread.post([&] { ran = true; });
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
}

#ifdef Q_OS_UNIX
TEST(QtMainThread, WatchesAFileDescriptorUntilTheSubscriptionEnds) {
    gui::QtMainThread mainThread;
    std::array<int, 2> pipeEnds{};
    ASSERT_EQ(::pipe(pipeEnds.data()), 0);
    int readable = 0;
    auto watch = mainThread.watchReadable(pipeEnds[0], [&] {
        // Takes one byte per call. After "ab" is written the descriptor is still readable once 'a'
        // is gone, so a second call follows and the count reaches 2.
        char byte = 0;
        ASSERT_EQ(::read(pipeEnds[0], &byte, 1), 1);
        ++readable;
    });
    ASSERT_NE(watch, nullptr);
    ASSERT_EQ(::write(pipeEnds[1], "ab", 2), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return readable == 2; }, 5000));

    watch.reset();
    ASSERT_EQ(::write(pipeEnds[1], "c", 1), 1);
    QTest::qWait(50);
    EXPECT_EQ(readable, 2);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}
#else
TEST(QtMainThread, OffersNoDescriptorWatchOnWindows) {
    gui::QtMainThread mainThread;
    EXPECT_EQ(mainThread.watchReadable(0, [] {}), nullptr);
}
#endif

}  // namespace
