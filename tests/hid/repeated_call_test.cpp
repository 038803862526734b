// A bound call posted again and again: on the plain main loop and on a loop that offers only
// post(), which gets the seam's own way of doing it.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include "platform/hid/main_loop/main_thread.h"
#include "platform/hid/main_loop/plain_main_loop.h"

namespace {

using namespace std::chrono_literals;

// Only post(): what a main loop of a toolkit offers at the least.
class PostOnlyLoop final : public hid::MainThread {
public:
    void post(std::function<void()> call) override {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::unique_ptr<hid::Subscription> watchReadable(int, std::function<void()>) override {
        return nullptr;
    }
    int runPending() {
        int ran = 0;
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(mutex_);
                if (calls_.empty()) {
                    return ran;
                }
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
            ++ran;
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

template <typename Loop>
class RepeatedCallTest : public testing::Test {
protected:
    Loop loop;
    int runs = 0;

    void settle() {
        while (loop.runPending() > 0) {
        }
    }
};

using Loops = testing::Types<hid::PlainMainLoop, PostOnlyLoop>;
TYPED_TEST_SUITE(RepeatedCallTest, Loops);

TYPED_TEST(RepeatedCallTest, RunsOnTheLoopOncePerPostThatFindsItNotQueued) {
    auto bound = this->loop.bindRepeatedCall([this] { ++this->runs; });
    bound->post();
    EXPECT_EQ(this->runs, 0);  // not before the loop runs it
    bound->post();             // still queued: nothing more
    this->settle();
    EXPECT_EQ(this->runs, 1);
    bound->post();
    this->settle();
    EXPECT_EQ(this->runs, 2);
}

TYPED_TEST(RepeatedCallTest, KeepsItsPlaceAmongOtherCalls) {
    std::vector<int> order;
    auto bound = this->loop.bindRepeatedCall([&] { order.push_back(2); });
    this->loop.post([&] { order.push_back(1); });
    bound->post();
    this->loop.post([&] { order.push_back(3); });
    this->settle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TYPED_TEST(RepeatedCallTest, PostedWhileRunningRunsAgain) {
    std::unique_ptr<hid::RepeatedCall> bound;
    bound = this->loop.bindRepeatedCall([&] {
        if (++this->runs == 1) {
            bound->post();
        }
    });
    bound->post();
    this->settle();
    EXPECT_EQ(this->runs, 2);
}

TYPED_TEST(RepeatedCallTest, NothingRunsAfterUnbindingEvenWhenQueued) {
    auto bound = this->loop.bindRepeatedCall([this] { ++this->runs; });
    bound->post();
    bound.reset();
    this->settle();
    EXPECT_EQ(this->runs, 0);
}

TYPED_TEST(RepeatedCallTest, ACallMayUnbindItselfAndWhatItShares) {
    // As a data handler releasing its own device ends the reading thread that posted it.
    auto shared = std::make_shared<int>(7);
    std::unique_ptr<hid::RepeatedCall> bound;
    bound = this->loop.bindRepeatedCall([&, shared] {
        bound.reset();
        this->runs += *shared;  // the call's own captures outlive its unbinding
    });
    shared.reset();
    bound->post();
    this->settle();
    EXPECT_EQ(this->runs, 7);
}

TEST(RepeatedCallOnThePlainLoop, PostFromAnotherThreadWakesTheLoop) {
    hid::PlainMainLoop loop;
    int runs = 0;
    auto bound = loop.bindRepeatedCall([&] { ++runs; });
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        bound->post();
    });
    // A hang guard only: the post must end the wait long before.
    EXPECT_TRUE(loop.runUntil([&] { return runs == 1; }, 10s)) << "the posted call never ran";
    poster.join();
}

}  // namespace
