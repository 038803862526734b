/*
 * Exercises the path of an input report from a simulated board, through the reading thread, to a
 * handler run by the main loop, and how writes, read errors, releases and unplugs affect it. The
 * fixture claims a board and records what its data handler gets. Bursts are queued while the board
 * is held unresponsive, so the thread finds them together and hands them over as a batch. That
 * batch stays a pending loop call until the test runs the loop or releases the device, which lets
 * a test act between hand-over and delivery. The last test repeats the full plug-to-unplug cycle
 * while another thread keeps sending.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "board/simulated_board.h"
#include "platform/hid/threads/report_batch.h"
#include "tests/hid/controller_fixture.h"
#include "tests/support/process_census.h"

namespace {

using namespace std::chrono_literals;
using hid::TJvHidDevice;
using Bytes = std::vector<std::uint8_t>;

// One read the board has ready: a report, or a failing read where `error` is set.
struct Read {
    // Ignored when `error` is set; otherwise the report ID comes first, then the data.
    Bytes report;
    std::optional<std::uint32_t> error;
};

// A board claimed at index 0 whose input reports are recorded as they are delivered.
class ClaimedBoard : public ControllerFixture {
protected:
    hid::sim::SimulatedBackend::DeviceId board = 0;
    TJvHidDevice* held = nullptr;
    std::vector<Bytes> delivered;  // report ID first, as read

    // The assertions in here are fatal to this method alone: after a failure it returns, but the
    // calling test goes on. It claims index 0, so a board left from an earlier call must be
    // unplugged first.
    void claimBoard(hid::sim::DeviceProfile profile = board::simulatedBoard()) {
        board = sim.plug(std::move(profile));
        makeController();
        // Set before the claim, because a claim made without a data handler opens no reading
        // channel.
        controller->OnDeviceData = [this](TJvHidDevice*, std::uint8_t id, const std::uint8_t* data,
                                          std::uint16_t size) {
            // `size` leaves out the ID, so the two are joined again: ID 0x00 with the single data
            // byte 0x01 is recorded as {0x00, 0x01}, the form in which it was sent.
            Bytes report{id};
            report.insert(report.end(), data, data + size);
            delivered.push_back(report);
        };
        settle();
        ASSERT_TRUE(controller->ClaimDeviceAt(0, held));
        ASSERT_TRUE(waitForReading(held));
    }

    // Runs the loop, so handlers are called in here. `count` is a total that includes reports
    // recorded before the call, and one batch may take the size past it, hence `>=`.
    bool waitForDeliveries(std::size_t count) {
        return loop.runUntil([&] { return delivered.size() >= count; }, 10s);
    }

    // Queues `reads` while the board holds them back, then lets the reading thread at them:
    // it meets them all queued at once.
    void burstOf(const std::vector<Read>& reads) {
        // Without the hold the thread could take the first report before the second is queued, and
        // a burst of 3 might go over as 1 and 2.
        sim.setUnresponsive(board, true);
        for (const Read& read : reads) {
            if (read.error) {
                // A failing read takes its own place in the queue between the reports, so its
                // order relative to them can be tested.
                sim.sendReadError(board, *read.error);
            } else {
                sim.sendInputReport(board, read.report);
            }
        }
        sim.setUnresponsive(board, false);
    }

    // Waits until the reading thread has handed a batch over, without running the loop.
    bool waitForHandOver() {
        // Any pending call ends this wait, so the loop should have nothing else queued when it
        // starts. As the loop isn't run, the batch is still undelivered on return.
        const auto guard = std::chrono::steady_clock::now() + 10s;
        while (loop.pendingCount() == 0) {
            if (std::chrono::steady_clock::now() > guard) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
};

// Gives ID 0x00 and one data byte holding the position: a count of 3 makes {0, 0}, {0, 1}, {0, 2}.
// The byte would repeat from position 256 on; the bursts here stay at 70 or below.
std::vector<Read> numberedReports(int count) {
    std::vector<Read> reads;
    for (int i = 0; i < count; ++i) {
        reads.push_back({Bytes{0x00, static_cast<std::uint8_t>(i)}, std::nullopt});
    }
    return reads;
}

TEST_F(ClaimedBoard, WritePassesTheBytesOnUnchangedAsOneReport) {
    claimBoard();
    // A zero data byte, a byte with the high bit set, a non-zero ID with two data bytes, and an ID
    // alone: none may be padded, cut or have its ID removed.
    const std::vector<Bytes> reports = {{0x00, 0x00}, {0x00, 0x81}, {0x05, 0x01, 0x02}, {0x00}};
    for (const Bytes& report : reports) {
        // No report here is 99 bytes long, so a count left untouched would be noticed. The count
        // includes the ID byte.
        std::uint32_t written = 99;
        EXPECT_TRUE(
            held->WriteReport(report.data(), static_cast<std::uint32_t>(report.size()), written));
        EXPECT_EQ(written, report.size());
    }
    // Comparing the whole list also shows the order and that nothing extra was written.
    EXPECT_EQ(sim.writtenReports(board), reports);
}

TEST_F(ClaimedBoard, WriteFailsWhenRefusedUnwritableOrGone) {
    struct Case {
        const char* name;
        // A plain function pointer is enough since the lambdas capture nothing.
        void (*breakIt)(hid::sim::SimulatedBackend&, int);
    };
    const Case cases[] = {
        {"refused", [](auto& backend, int id) { backend.setWriteFails(id, true); }},
        {"not answering", [](auto& backend, int id) { backend.setUnresponsive(id, true); }},
        {"unplugged", [](auto& backend, int id) { backend.unplug(id); }},
    };
    // The simulation is shared by the cases, and the first two boards stay plugged. Each case
    // therefore makes its own controller and claims the last device listed, not index 0, which
    // would be an earlier case's board.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = sim.plug(board::simulatedBoard());
        hid::PlainMainLoop ownLoop;
        hid::TJvHidDeviceController ownController(sim.sharedHandle(), ownLoop);
        settleLoop(ownLoop, &ownController);
        TJvHidDevice* device = nullptr;  // claimed, so that it stays listed after an unplug
        ASSERT_TRUE(ownController.ClaimDeviceAt(ownController.Count() - 1, device));
        // Done after the claim, so that it is the write that meets the fault and not the claim.
        c.breakIt(sim, id);
        settleLoop(ownLoop, &ownController);
        const Bytes report{0x00, 0x04};
        // A failed write must set the count to 0; the starting 99 shows whether it does.
        std::uint32_t written = 99;
        EXPECT_FALSE(device->WriteReport(report.data(), 2, written));
        EXPECT_EQ(written, 0u);
        EXPECT_TRUE(sim.writtenReports(id).empty());
    }
}

TEST_F(ClaimedBoard, EachReportIsDeliveredOnceWithItsIdAndDataOnTheMainThread) {
    auto profile = board::simulatedBoard();
    // The length counts the ID, which leaves two data bytes at most: {0x07, 0x80, 0x00, 0x55}
    // arrives as ID 0x07 with size 2, and {0x00, 0x00} as ID 0x00 with size 1.
    profile.caps.InputReportByteLength = 3;
    claimBoard(profile);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::uint16_t> sizes;
    bool allOnMain = true;
    // Replaces the handler that claimBoard set; the change applies to a device that is already
    // being read.
    controller->OnDeviceData = [&](TJvHidDevice* device, std::uint8_t id, const std::uint8_t* data,
                                   std::uint16_t size) {
        EXPECT_EQ(device, held);
        allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
        sizes.push_back(size);
        delivered.push_back(Bytes{id, data[0]});
    };
    // A longer report is cut to the input report length; a shorter one is delivered as read.
    std::thread sender([&] {
        // Sent from another thread, so that a handler called directly by the sender would show up
        // in `allOnMain`.
        sim.sendInputReport(board, {0x00, 0x01, 0x02});
        sim.sendInputReport(board, {0x07, 0x80, 0x00, 0x55});
        sim.sendInputReport(board, {0x00, 0x00});
    });
    sender.join();
    ASSERT_TRUE(waitForDeliveries(3));
    // Three deliveries have already come; running the loop further gives a duplicate the chance to
    // appear before the lists are compared.
    settle();
    EXPECT_EQ(delivered, (std::vector<Bytes>{{0x00, 0x01}, {0x07, 0x80}, {0x00, 0x00}}));
    EXPECT_EQ(sizes, (std::vector<std::uint16_t>{2, 2, 1}));
    EXPECT_TRUE(allOnMain);
}

TEST_F(ClaimedBoard, NoReadingWithoutADataHandler) {
    // claimBoard would set a data handler, so the steps are done by hand without one.
    board = sim.plug(board::simulatedBoard());
    makeController();
    settle();
    ASSERT_TRUE(controller->ClaimDeviceAt(0, held));
    EXPECT_EQ(sim.openChannelCount(board), 0) << "no reading channel was opened";
}

TEST_F(ClaimedBoard, ReadErrorsGoToTheErrorHandlerAndReadingGoesOn) {
    claimBoard();
    controller->SetDevThreadSleepTime(10);
    std::vector<std::uint32_t> errors;
    controller->OnDeviceDataError = [&](TJvHidDevice* device, std::uint32_t error) {
        EXPECT_EQ(device, held);
        errors.push_back(error);
    };
    // This error stays until it is cleared, so the handler may be called more than once; that is
    // why the test later looks at the first entry and not at the number of errors.
    sim.setReadError(board, 31);
    ASSERT_TRUE(loop.runUntil([&] { return !errors.empty(); }, 10s));
    // Cleared before the report is sent, as reads would otherwise go on failing and the report
    // would not come through.
    sim.setReadError(board, std::nullopt);
    sim.sendInputReport(board, {0x00, 0x01});
    ASSERT_TRUE(waitForDeliveries(1));
    EXPECT_EQ(errors.front(), 31u);
    EXPECT_EQ(delivered.back(), (Bytes{0x00, 0x01}));
}

TEST_F(ClaimedBoard, ReleaseRunsAWaitingBatchAndNoneComesAfter) {
    claimBoard();
    burstOf(numberedReports(3));
    // The batch of three is now pending in the loop and no handler has run yet.
    ASSERT_TRUE(waitForHandOver());
    sim.sendInputReport(board, {0x00, 0x09});  // read after the batch: never delivered

    // The loop isn't run between this call and the check, so the three reports can only have been
    // delivered by the release itself.
    controller->ReleaseDevice(held);
    EXPECT_EQ(delivered, (std::vector<Bytes>{{0x00, 0x00}, {0x00, 0x01}, {0x00, 0x02}}))
        << "delivered inside the release";
    EXPECT_EQ(sim.openChannelCount(board), 0);
    // The whole batch was handed out, so nothing counts as dropped, and the report sent after it
    // isn't counted either.
    EXPECT_EQ(controller->DroppedReports(), 0u);

    settle();  // the queued delivery call runs now and must find nothing
    EXPECT_EQ(delivered.size(), 3u);
}

// Reports the system holds go over together, at most as many at a time as the system's queue
// for the handle keeps (Windows' 32, hidraw's 64, and beyond that the batch's own bound), each
// to its own handler call in reading order; one hand-over per batch.
TEST_F(ClaimedBoard, ABurstGoesOverInBatchesNoLargerThanTheSystemsQueue) {
    struct Case {
        // Given to the board as its queue capacity, which limits how many reports one batch takes.
        std::size_t queue;
        int burst;
        // Expected batch sizes in order; they add up to `burst`.
        std::vector<std::size_t> batches;
    };
    // The table holds for a bound from 64 to 69: a queue of 64 must still fill one batch, and 70
    // reports must split in two when the queue of 1000 sets no limit.
    constexpr std::size_t kLargest = hid::ReportBatch::kMaxEntries;
    const Case cases[] = {
        {32, 1, {1}},          {32, 2, {2}},
        {32, 32, {32}},        {32, 33, {32, 1}},
        {32, 69, {32, 32, 5}}, {64, 60, {60}},
        {64, 65, {64, 1}},     {1000, 70, {kLargest, 70 - kLargest}},
    };
    // No case has a queue of 0, so the first one always claims a board. Cases with the same queue
    // in a row share it: eight cases need three claims, for 32, 64 and 1000.
    std::size_t claimedQueue = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.queue << " queued, burst of " << c.burst);
        if (c.queue != claimedQueue) {
            // The old board has to go before the next claim, which takes index 0.
            if (held != nullptr) {
                controller->ReleaseDevice(held);
                sim.unplug(board);
            }
            hid::sim::DeviceProfile profile = board::simulatedBoard();
            profile.queuedReportCapacity = c.queue;
            claimBoard(profile);
            claimedQueue = c.queue;
        }
        // Emptied per case, because the loop below compares its size with this burst alone.
        delivered.clear();
        burstOf(numberedReports(c.burst));
        std::vector<std::size_t> batches;
        // Takes one hand-over at a time and reads the batch size from the growth of `delivered`.
        // With a queue of 32 and a burst of 69 it goes 0, 32, 64, 69, which gives 32, 32 and 5. A
        // hand-over that fails to come ends the loop by the time guard.
        while (delivered.size() < static_cast<std::size_t>(c.burst) && waitForHandOver()) {
            const std::size_t before = delivered.size();
            EXPECT_EQ(loop.runPending(), 1) << "one call per batch";
            batches.push_back(delivered.size() - before);
        }
        EXPECT_EQ(batches, c.batches);
        ASSERT_EQ(delivered.size(), static_cast<std::size_t>(c.burst));
        for (int i = 0; i < c.burst; ++i) {
            EXPECT_EQ(delivered[static_cast<std::size_t>(i)],
                      (Bytes{0x00, static_cast<std::uint8_t>(i)}));
        }
    }
}

// A handler learns when its report was taken from the system, not when the batch reached it:
// what a recording stamps.
TEST_F(ClaimedBoard, EachReportTellsWhenItWasTaken) {
    claimBoard();
    std::vector<std::chrono::steady_clock::time_point> taken;
    std::vector<std::chrono::steady_clock::duration> ages;
    controller->OnDeviceData = [&](TJvHidDevice* device, std::uint8_t, const std::uint8_t*,
                                   std::uint16_t) {
        // Asked inside the handler, where the device answers for the report now being handed out
        // and not for the batch as a whole.
        taken.push_back(device->ReportTakenAt());
        ages.push_back(std::chrono::steady_clock::now() - device->ReportTakenAt());
    };
    // Read before anything is queued, so no report can have been taken earlier.
    const auto before = std::chrono::steady_clock::now();
    burstOf(numberedReports(3));
    ASSERT_TRUE(waitForHandOver());
    std::this_thread::sleep_for(50ms);  // the batch waits for the main thread
    EXPECT_EQ(loop.runPending(), 1);
    ASSERT_EQ(taken.size(), 3u);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(taken[i], before);
        // The hand-over came before the 50 ms sleep, so each report is at least that old. A time
        // stamped at delivery would give an age close to zero.
        EXPECT_GE(ages[i], 50ms);
        if (i > 0) {
            // Equal times are allowed, since two reports taken in quick succession may get the
            // same clock value.
            EXPECT_GE(taken[i], taken[i - 1]);
        }
    }
}

TEST_F(ClaimedBoard, ReadErrorsComeInOrderWithTheReportsAroundThem) {
    claimBoard();
    controller->SetDevThreadSleepTime(10);
    // Both handlers write to this one list, so the order between reports and errors is visible.
    std::vector<std::string> events;
    controller->OnDeviceData = [&](TJvHidDevice*, std::uint8_t, const std::uint8_t* data,
                                   std::uint16_t) {
        events.push_back("report " + std::to_string(data[0]));
        delivered.push_back(Bytes{data[0]});
    };
    controller->OnDeviceDataError = [&](TJvHidDevice*, std::uint32_t error) {
        events.push_back("error " + std::to_string(error));
    };
    // Errors 32 and 33 follow each other directly, to show that neighbouring errors are passed on
    // one by one and not merged.
    burstOf({{Bytes{0x00, 1}, std::nullopt},
             {{}, 31u},
             {Bytes{0x00, 2}, std::nullopt},
             {{}, 32u},
             {{}, 33u},
             {Bytes{0x00, 3}, std::nullopt}});
    ASSERT_TRUE(loop.runUntil([&] { return events.size() >= 6; }, 10s));
    EXPECT_EQ(events, (std::vector<std::string>{"report 1", "error 31", "report 2", "error 32",
                                                "error 33", "report 3"}));
}

// A release that begins while a batch is handed out stops it: the reports after the handler
// that saw it begin are dropped and counted, and none comes later.
TEST_F(ClaimedBoard, AReleaseDuringABatchDropsTheRestOfIt) {
    struct Case {
        const char* name;
        bool fromNestedLoop;  // else the handler releases the device itself
    };
    const Case cases[] = {{"by the handler", false}, {"in a loop the handler runs", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Null in the first case. Later the controller goes first and then the board, so
        // claimBoard finds the new board at index 0 and the count of dropped reports starts again
        // with the new controller.
        if (controller) {  // a fresh board and controller per case
            controller.reset();
            sim.unplug(board);
        }
        delivered.clear();
        claimBoard();
        controller->OnDeviceData = [&](TJvHidDevice* device, std::uint8_t, const std::uint8_t* data,
                                       std::uint16_t) {
            delivered.push_back(Bytes{data[0]});
            // Report 0 passes through and report 1 starts the release, which leaves reports 2 and
            // 3 of the burst to be dropped.
            if (data[0] != 1) {
                return;
            }
            if (!c.fromNestedLoop) {
                controller->ReleaseDevice(device);
                return;
            }
            // Posted and run at once, so the release begins in a nested loop call while this
            // handler, and the batch that called it, are still under way.
            loop.post([&, device] { controller->ReleaseDevice(device); });
            loop.runPending();  // as a modal box would
        };
        burstOf(numberedReports(4));
        ASSERT_TRUE(waitForDeliveries(2));
        settle();
        // If a reading thread were still at work, the sleep would give it time to take this report
        // and the second settle would deliver it.
        sim.sendInputReport(board, {0x00, 0x07});
        std::this_thread::sleep_for(20ms);
        settle();
        EXPECT_EQ(delivered, (std::vector<Bytes>{{0x00}, {0x01}}));
        EXPECT_EQ(controller->DroppedReports(), 2u);
        EXPECT_FALSE(controller->DeviceAt(controller->Count() - 1)->IsClaimed());
    }
}

TEST_F(ClaimedBoard, AHandlerThatThrowsLeavesTheRestOfItsBatchToCome) {
    claimBoard();
    controller->OnDeviceData = [&](TJvHidDevice*, std::uint8_t, const std::uint8_t* data,
                                   std::uint16_t) {
        // Recorded before the throw, so a second delivery of report 1 would appear in the list.
        delivered.push_back(Bytes{data[0]});
        if (data[0] == 1) {
            throw std::runtime_error("handler failed");
        }
    };
    burstOf(numberedReports(4));
    ASSERT_TRUE(waitForHandOver());
    // The exception leaves through the loop after reports 0 and 1. Reports 2 and 3 must then come
    // from later loop runs, with report 1 not repeated and nothing counted as dropped.
    EXPECT_THROW(settle(), std::runtime_error);
    ASSERT_TRUE(waitForDeliveries(4));
    EXPECT_EQ(delivered, (std::vector<Bytes>{{0x00}, {0x01}, {0x02}, {0x03}}));
    EXPECT_EQ(controller->DroppedReports(), 0u);
}

TEST_F(ClaimedBoard, ReleaseReturnsWithAReadPendingThatNeverCompletes) {
    claimBoard();
    controller->SetDevThreadSleepTime(10000);  // only the wake-up can end the wait early
    // The report queued next is held back by the board, so the read that waits for it can't
    // complete.
    sim.setUnresponsive(board, true);
    sim.sendInputReport(board, {0x00, 0x01});
    // Gives the reading thread time to be inside its read when the release comes.
    std::this_thread::sleep_for(20ms);
    controller->ReleaseDevice(held);
    settle();
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(sim.openChannelCount(board), 0);
}

TEST_F(ClaimedBoard, UnplugDeliversWhatWasReadBeforeAndNothingAfter) {
    claimBoard();
    sim.sendInputReport(board, {0x00, 0x01});
    ASSERT_TRUE(waitForDeliveries(1));
    sim.unplug(board);
    // Sent to a board that is already gone, so it must not reach the handler.
    sim.sendInputReport(board, {0x00, 0x00});
    settle();
    // The claim keeps the device object usable after the unplug, so it can still be asked and
    // released.
    EXPECT_FALSE(held->Attached());
    controller->ReleaseDevice(held);
    settle();
    EXPECT_EQ(delivered, (std::vector<Bytes>{{0x00, 0x01}}));
}

TEST_F(ClaimedBoard, ReadingThreadWaitsForTheHandlerBeforeTheNextRead) {
    claimBoard();
    std::atomic<int> inHandler{0};
    bool overlapped = false;
    controller->OnDeviceData = [&](TJvHidDevice*, std::uint8_t, const std::uint8_t* data,
                                   std::uint16_t) {
        // fetch_add returns the count before this call; anything but 0 means another handler call
        // hasn't finished.
        overlapped = overlapped || inHandler.fetch_add(1) != 0;
        const std::uint8_t seen = data[0];
        // Leaves a gap in which a further read, if one were made, could overwrite the buffer
        // `data` points to.
        std::this_thread::sleep_for(2ms);
        EXPECT_EQ(data[0], seen) << "the buffer changed during the call";
        delivered.push_back(Bytes{seen});
        inHandler.fetch_sub(1);
    };
    for (std::uint8_t i = 0; i < 20; ++i) {
        sim.sendInputReport(board, {0x00, i});
    }
    ASSERT_TRUE(waitForDeliveries(20));
    for (std::uint8_t i = 0; i < 20; ++i) {
        EXPECT_EQ(delivered[i], Bytes{i});
    }
    EXPECT_FALSE(overlapped);
}

TEST_F(ClaimedBoard, AHandlerThatThrowsLeavesReadingIntact) {
    claimBoard();
    int calls = 0;
    controller->OnDeviceData = [&](TJvHidDevice*, std::uint8_t, const std::uint8_t* data,
                                   std::uint16_t) {
        // Counted before the throw, so that the wait below would still end if the exception were
        // swallowed, and the test would fail without using up its 10 seconds.
        ++calls;
        if (data[0] == 0xEE) {
            throw std::runtime_error("handler failed");
        }
        delivered.push_back(Bytes{data[0]});
    };
    sim.sendInputReport(board, {0x00, 0xEE});
    EXPECT_THROW(loop.runUntil([&] { return calls > 0; }, 10s), std::runtime_error);
    // Must still be read and delivered, although the handler threw on the report before it.
    sim.sendInputReport(board, {0x00, 0x01});
    ASSERT_TRUE(waitForDeliveries(1));
    EXPECT_EQ(delivered.back(), Bytes{0x01});
}

TEST_F(ClaimedBoard, AHandlerThatThrowsDuringTheReleaseFailsLaterNotTheRelease) {
    claimBoard();
    controller->OnDeviceData = [](TJvHidDevice*, std::uint8_t, const std::uint8_t*, std::uint16_t) {
        throw std::runtime_error("handler failed");
    };
    sim.sendInputReport(board, {0x00, 0x01});
    while (loop.pendingCount() == 0) {
        std::this_thread::yield();
    }
    // The release runs the waiting batch, so the handler throws inside it. The exception is held
    // back until the loop next runs, and the release still completes, as the cleared claim shows.
    EXPECT_NO_THROW(controller->ReleaseDevice(held));
    EXPECT_EQ(controller->DeviceAt(0)->IsClaimed(), false);
    EXPECT_THROW(settle(), std::runtime_error);
}

TEST_F(ClaimedBoard, AHandlerMayReleaseItsOwnDevice) {
    claimBoard();
    controller->OnDeviceData = [&](TJvHidDevice* device, std::uint8_t, const std::uint8_t* data,
                                   std::uint16_t) {
        delivered.push_back(Bytes{data[0]});
        controller->ReleaseDevice(device);
    };
    // The two reports may go over in one batch or in two; either way the release in the handler
    // for the first must keep the second from arriving.
    sim.sendInputReport(board, {0x00, 0x01});
    sim.sendInputReport(board, {0x00, 0x02});
    ASSERT_TRUE(waitForDeliveries(1));
    settle();
    std::this_thread::sleep_for(20ms);
    settle();
    EXPECT_EQ(delivered, std::vector<Bytes>{{0x01}});
    EXPECT_FALSE(controller->DeviceAt(0)->IsClaimed());
}

TEST_F(ClaimedBoard, DestroyingTheControllerStopsReadingMidStream) {
    claimBoard();
    std::atomic<bool> streaming{true};
    std::thread sender([&] {
        while (streaming) {
            sim.sendInputReport(board, {0x00, 0x01});
            std::this_thread::sleep_for(50us);
        }
    });
    ASSERT_TRUE(waitForDeliveries(10));
    // Destroyed while the sender is still at work, so reading stops with reports still coming in.
    controller.reset();
    // Taken after the destruction, so reports handed out during it are included; what counts is
    // that none follow when the loop runs again.
    const std::size_t count = delivered.size();
    settle();
    streaming = false;
    sender.join();
    EXPECT_EQ(delivered.size(), count);
}

// 1000 by default; a soak run asks for more through ZEPHAN_STRESS_CYCLES.
int stressCycles() {
    const char* asked = std::getenv("ZEPHAN_STRESS_CYCLES");
    const int cycles = asked ? std::atoi(asked) : 0;
    // atoi gives 0 for text that doesn't start with a number, so such text, zero and negative
    // values all fall back to 1000.
    return cycles > 0 ? cycles : 1000;
}

// Many plug/unplug cycles of a board streaming at full speed, with direct and queued writes
// interleaved: every release returns, no report arrives after it, nothing stays open, no thread
// is left running. The figures go to the test's XML output for the soak run.
TEST_F(ControllerFixture, PlugUnplugStress) {
    makeController();
    controller->SetDevThreadSleepTime(10);
    TJvHidDevice* held = nullptr;
    // The board the sender should feed; 0 means there is none at the moment, and the sender skips
    // its turn.
    std::atomic<int> current{0};
    bool lateDelivery = false;
    controller->OnDeviceData = [&](TJvHidDevice* device, std::uint8_t, const std::uint8_t*,
                                   std::uint16_t) {
        // `held` is null between a release and the next claim, so a report delivered in that time
        // differs from it. A batch run inside the release still matches, as `held` is cleared
        // afterwards.
        lateDelivery = lateDelivery || device != held;
    };
    std::atomic<bool> streaming{true};
    std::thread sender([&] {
        while (streaming) {
            if (const int id = current.load()) {
                sim.sendInputReport(id, {0x00, 0x01});
            }
            std::this_thread::yield();
        }
    });
    // Counted while the sender runs, so both counts hold it and any thread a sanitizer's
    // runtime starts along with the first one.
    const auto atStart = testsupport::ProcessCensus::now();
    const int cycles = stressCycles();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const auto id = sim.plug(board::simulatedBoard());
        current = id;
        settle();
        ASSERT_TRUE(controller->ClaimDeviceAt(controller->Count() - 1, held));
        const Bytes report{0x00, static_cast<std::uint8_t>(cycle)};
        std::uint32_t written = 0;
        held->WriteReport(report.data(), 2, written);
        // May still be under way when the release comes, which is the reason for the wait on open
        // channels at the end of the cycle.
        held->WriteReportQueued(report.data(), 2);
        loop.runOnce(0ms);
        // Even cycles unplug before the release and odd ones after it, so both orders are covered.
        if (cycle % 2 == 0) {
            sim.unplug(id);  // unplugged first, then released
            settle();
        }
        controller->ReleaseDevice(held);
        held = nullptr;
        if (cycle % 2 == 1) {
            sim.unplug(id);
        }
        // Stops the sender from feeding this board before its channels are checked.
        current = 0;
        settle();
        // A writer caught in a write at the release closes its channel when the write ends.
        const auto guard = std::chrono::steady_clock::now() + 20s;
        while (sim.openChannelCount(id) != 0 && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(sim.openChannelCount(id), 0) << cycle;
    }
    const auto atEnd = testsupport::ProcessCensus::now();
    streaming = false;
    sender.join();
    settle();
    EXPECT_FALSE(lateDelivery);
    // Each board was both released and unplugged, so none may remain listed.
    EXPECT_EQ(controller->Count(), 0);
    testsupport::expectNothingLeftBehind(cycles, atStart, atEnd);
}

}  // namespace
