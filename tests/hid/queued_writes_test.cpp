// The device's own writer: queued writes never hold up the caller, keep the newest report of
// each ID while the device is not taking them, keep the order when it takes them one by one,
// and a release with a write the device never takes returns and writes nothing more.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "board/simulated_board.h"
#include "platform/hid/threads/writing_thread.h"
#include "tests/hid/controller_fixture.h"
#include "tests/hid/rescue_if_stuck.h"

namespace {

using namespace std::chrono_literals;
using hid::TJvHidDevice;
using Bytes = std::vector<std::uint8_t>;

class QueuedWrites : public HeldBoard {
protected:
    bool queue(const Bytes& report) {
        return held->WriteReportQueued(report.data(), static_cast<std::uint32_t>(report.size()));
    }

    // Blocks the board's writes and waits until the writer is held inside one with `report`.
    void holdAWrite(const Bytes& report) {
        sim.setWritesBlocked(board, true);
        ASSERT_TRUE(queue(report));
        ASSERT_TRUE(eventually([&] { return sim.blockedWriteCount(board) == 1; }))
            << "the writer never started the write";
    }

    bool writtenCountReaches(std::size_t count) {
        return eventually([&] { return sim.writtenReports(board).size() >= count; });
    }
};

TEST_F(QueuedWrites, AWriteTheBoardDoesNotTakeHoldsUpNeitherTheCallerNorTheReading) {
    holdAWrite({0x00, 0x01});
    {
        RescueIfStuck guard([&] { sim.setWritesBlocked(board, false); });
        EXPECT_TRUE(queue({0x00, 0x02}));
        EXPECT_TRUE(queue({0x00, 0x03}));
        EXPECT_TRUE(guard.returnedOnItsOwn()) << "WriteReportQueued waited for the held write";
    }
    sim.sendInputReport(board, {0x00, 0x01});
    EXPECT_TRUE(loop.runUntil([&] { return deliveries == 1; }, kHangGuard))
        << "no input report was delivered while a write was held";

    sim.setWritesBlocked(board, false);
    ASSERT_TRUE(writtenCountReaches(2));
    EXPECT_EQ(sim.writtenReports(board).back(), (Bytes{0x00, 0x03})) << "the newest arrives";
}

TEST_F(QueuedWrites, WhileAWriteIsHeldOnlyTheNewestReportOfEachIdWaits) {
    holdAWrite({0x00, 0x01});
    for (const Bytes& report : {Bytes{0x00, 0x02}, Bytes{0x05, 0x09}, Bytes{0x00, 0x03}}) {
        ASSERT_TRUE(queue(report));
    }
    sim.setWritesBlocked(board, false);
    ASSERT_TRUE(writtenCountReaches(3));
    controller->ReleaseDevice(held);  // the writer was idle: nothing can come after this
    EXPECT_EQ(sim.writtenReports(board),
              (std::vector<Bytes>{{0x00, 0x01}, {0x05, 0x09}, {0x00, 0x03}}));
}

TEST_F(QueuedWrites, ReportsKeepTheOrderOfTheClicksAndTheLastOneArrives) {
    // Clicks the board takes one by one: every report arrives, in order.
    std::vector<Bytes> clicks;
    for (std::uint8_t i = 0; i < 20; ++i) {
        clicks.push_back({0x00, i});
        ASSERT_TRUE(queue(clicks.back()));
        ASSERT_TRUE(writtenCountReaches(clicks.size())) << "click " << int{i};
    }
    EXPECT_EQ(sim.writtenReports(board), clicks);

    // Clicks faster than the writes: some are replaced, but what arrives keeps the clicks'
    // order and ends with the last.
    for (int i = 20; i < 250; ++i) {
        ASSERT_TRUE(queue({0x00, static_cast<std::uint8_t>(i)}));
        if (i % 7 == 0) {
            std::this_thread::yield();
        }
    }
    ASSERT_TRUE(eventually([&] { return sim.writtenReports(board).back()[1] == 249; }))
        << "the last click never arrived";
    const auto written = sim.writtenReports(board);
    for (std::size_t i = 1; i < written.size(); ++i) {
        ASSERT_LT(written[i - 1][1], written[i][1]) << "out of order at " << i;
    }
}

TEST_F(QueuedWrites, AGoneOrUnwritableDeviceOrAnEmptyReportQueuesNothing) {
    struct Case {
        const char* name;
        bool unplug;
        bool opensReadWrite;
        Bytes report;
    };
    const Case cases[] = {
        {"unplugged", true, true, {0x00, 0x01}},
        {"no read/write access", false, false, {0x00, 0x01}},
        {"empty report", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = board::simulatedBoard();
        profile.opensReadWrite = c.opensReadWrite;
        const auto id = sim.plug(profile);
        settle();
        TJvHidDevice* device = nullptr;
        ASSERT_TRUE(controller->ClaimDeviceAt(controller->Count() - 1, device));
        if (c.unplug) {
            sim.unplug(id);
            settle();
        }
        EXPECT_FALSE(device->WriteReportQueued(c.report.data(),
                                               static_cast<std::uint32_t>(c.report.size())));
        controller->ReleaseDevice(device);
        EXPECT_TRUE(sim.writtenReports(id).empty());
        EXPECT_EQ(sim.openChannelCount(id), 0);
    }
}

// How the board is let go while its writer is held in a write the board never takes.
struct LetGo {
    const char* name;
    void (*run)(std::unique_ptr<hid::TJvHidDeviceController>&, TJvHidDevice*);
};

void PrintTo(const LetGo& letGo, std::ostream* out) {
    *out << letGo.name;
}

class LettingGoWithAHeldWrite : public QueuedWrites, public ::testing::WithParamInterface<LetGo> {};

TEST_P(LettingGoWithAHeldWrite, ReturnsWithoutTheWriteAndWritesNothingMore) {
    holdAWrite({0x00, 0x01});
    ASSERT_TRUE(queue({0x00, 0x02}));
    {
        // On Linux, closing any hidraw channel waits for the held write; the simulated board
        // does the same, so a release that closed a channel itself would be caught here.
        RescueIfStuck guard([&] { sim.setWritesBlocked(board, false); });
        GetParam().run(controller, held);
        EXPECT_TRUE(guard.returnedOnItsOwn())
            << GetParam().name << " waited for the write the board did not take";
    }
    EXPECT_TRUE(sim.writtenReports(board).empty());

    // The board takes the held report at last; the stopped writer closes what it kept.
    sim.setWritesBlocked(board, false);
    EXPECT_TRUE(eventually([&] { return sim.openChannelCount(board) == 0; }))
        << "the stopped writer still holds channels after its write returned";
    settle();
    EXPECT_EQ(sim.writtenReports(board), (std::vector<Bytes>{{0x00, 0x01}}));
}

const LetGo kLetGoCases[] = {
    {"ReleaseDevice",
     [](auto& controller, TJvHidDevice* device) { controller->ReleaseDevice(device); }},
    {"destroying the controller", [](auto& controller, TJvHidDevice*) { controller.reset(); }},
};

INSTANTIATE_TEST_SUITE_P(Table, LettingGoWithAHeldWrite, ::testing::ValuesIn(kLetGoCases),
                         [](const ::testing::TestParamInfo<LetGo>& param) {
                             std::string name = param.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

TEST(WritingThread, StopWritesWhatIsStillQueuedWhileItsBoundLasts) {
    hid::sim::SimulatedBackend sim;
    const auto board = sim.plug(board::simulatedBoard());
    hid::WritingThread writer(
        [&] { return sim.open(sim.listDevices().front(), hid::OpenMode::ReadWrite); });
    sim.setWritesBlocked(board, true);
    writer.queue({0x00, 0x01});
    ASSERT_TRUE(eventually([&] { return sim.blockedWriteCount(board) == 1; }));
    writer.queue({0x00, 0x02});

    // The board takes reports again while the stop waits for them.
    std::thread board_takes_reports([&] {
        std::this_thread::sleep_for(20ms);
        sim.setWritesBlocked(board, false);
    });
    writer.stop(kHangGuard);
    board_takes_reports.join();
    EXPECT_EQ(sim.writtenReports(board), (std::vector<Bytes>{{0x00, 0x01}, {0x00, 0x02}}));
    EXPECT_EQ(sim.openChannelCount(board), 0);

    writer.queue({0x00, 0x03});  // after the stop: dropped
    EXPECT_EQ(sim.writtenReports(board).size(), 2u);
}

}  // namespace
