// The plain main loop's queue and its waits: what the command-line tool, the tests and the
// benchmarks run on.
#include "platform/hid/main_loop/plain_main_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

TEST(PlainMainLoop, RunsCallsInPostingOrderAndLaterPostsInTheNextRound) {
    hid::PlainMainLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(3); });
    });
    loop.post([&] { order.push_back(2); });
    EXPECT_EQ(loop.runPending(), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(loop.runPending(), 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(loop.runPending(), 0);
}

TEST(PlainMainLoop, ACallThatThrowsLeavesTheCallsAfterItQueued) {
    // Another device's delivery behind a failing handler must still come.
    hid::PlainMainLoop loop;
    std::vector<int> order;
    loop.post([&] { order.push_back(1); });
    loop.post([] { throw std::runtime_error("handler failed"); });
    loop.post([&] { order.push_back(2); });
    EXPECT_THROW(loop.runPending(), std::runtime_error);
    loop.post([&] { order.push_back(3); });
    EXPECT_EQ(loop.pendingCount(), 2u);
    EXPECT_EQ(loop.runPending(), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A post from another thread must end the wait, whether the loop waits for calls alone or in
// the system's wait beside watched descriptors.
struct WaitCase {
    std::string name;
    bool watchDescriptor;
};

class PlainMainLoopWait : public testing::TestWithParam<WaitCase> {};

TEST_P(PlainMainLoopWait, PostFromAnotherThreadEndsTheWait) {
    hid::PlainMainLoop loop;
    std::unique_ptr<hid::Subscription> watch;
#ifdef __linux__
    int quiet[2] = {-1, -1};  // a pipe nobody writes to
    ASSERT_EQ(::pipe(quiet), 0);
    if (GetParam().watchDescriptor) {
        watch = loop.watchReadable(quiet[0], [] {});
        ASSERT_NE(watch, nullptr);
    }
#else
    if (GetParam().watchDescriptor) {
        GTEST_SKIP() << "the loop watches no descriptors here";
    }
#endif
    for (int round = 0; round < 3; ++round) {  // each wait is woken anew
        bool ran = false;
        std::thread poster([&] {
            std::this_thread::sleep_for(20ms);
            loop.post([&] { ran = true; });
        });
        // A hang guard only: the post must end the wait long before.
        EXPECT_TRUE(loop.runUntil([&] { return ran; }, 10s))
            << "round " << round << ": the posted call never ran";
        poster.join();
    }
#ifdef __linux__
    watch.reset();
    ::close(quiet[0]);
    ::close(quiet[1]);
#endif
}

INSTANTIATE_TEST_SUITE_P(Waits, PlainMainLoopWait,
                         testing::Values(WaitCase{"ForCallsAlone", false},
                                         WaitCase{"BesideAWatchedDescriptor", true}),
                         [](const testing::TestParamInfo<WaitCase>& param) {
                             return param.param.name;
                         });

}  // namespace
