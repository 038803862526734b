#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/hid/main_loop/plain_main_loop.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/interrupt_watch.h"

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

#ifndef _WIN32

// Sends `signal` to the process, as the shell does on Ctrl+C or kill.
void interrupt(int signal) {
    ASSERT_EQ(::kill(::getpid(), signal), 0);
}

class InterruptWatchTest : public ::testing::TestWithParam<int> {};

// The signal sets the flag and wakes the loop, so a command waiting in it sees the flag now.
TEST_P(InterruptWatchTest, SetsTheFlagAndWakesTheLoop) {
    hid::PlainMainLoop loop;
    ctl::InterruptWatch watch(loop);
    interrupt(GetParam());
    // The limit only guards against a hang; a wake ends the wait long before it.
    EXPECT_TRUE(loop.runUntil([&] { return watch.stop().load(); }, 60s));
}

// A main thread that does not end the command after the signal (it is inside a device call)
// does not keep the program: it ends with the interrupted status and one line.
TEST_P(InterruptWatchTest, EndsAProgramStuckPastTheGrace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            hid::PlainMainLoop loop;
            ctl::InterruptWatch watch(loop);
            interrupt(GetParam());
            std::this_thread::sleep_for(60s);  // stuck; the watch ends the process first
        },
        ::testing::ExitedWithCode(ctl::kInterrupted), "interrupted while the board held");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptWatchTest, ::testing::Values(SIGINT, SIGTERM));

#endif

}  // namespace
