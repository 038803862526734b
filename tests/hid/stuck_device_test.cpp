// A board that never completes a call: the main thread neither waits for it nor stops
// answering, a release returns and leaves nothing open once the system gives the call back,
// and nothing of the device reaches the main thread after its release.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "board/simulated_board.h"
#include "platform/hid/text/ansi_text.h"
#include "tests/hid/controller_fixture.h"
#include "tests/hid/rescue_if_stuck.h"

namespace {

using namespace std::chrono_literals;
using hid::TJvHidDevice;
using hid::sim::SimulatedBackend;
using Bytes = std::vector<std::uint8_t>;

// How a board gets stuck, and a call of the window that it then holds in the system.
struct Stuck {
    const char* name;
    void (*stick)(SimulatedBackend&, SimulatedBackend::DeviceId, bool);
    int (*held)(const SimulatedBackend&, SimulatedBackend::DeviceId);
    // Starts the call from the main thread; `answered` is set should its result ever come.
    void (*start)(TJvHidDevice&, bool& answered);
};

void PrintTo(const Stuck& stuck, std::ostream* out) {
    *out << stuck.name;
}

const Stuck kStuckCases[] = {
    {"string request never answered",
     [](SimulatedBackend& sim, auto id, bool on) { sim.setStringsBlocked(id, on); },
     [](const SimulatedBackend& sim, auto id) { return sim.blockedStringCount(id); },
     [](TJvHidDevice& device, bool& answered) {
         device.ReadVendorStringLater([&answered](const std::u16string&) { answered = true; });
     }},
    {"serial request never answered",
     [](SimulatedBackend& sim, auto id, bool on) { sim.setStringsBlocked(id, on); },
     [](const SimulatedBackend& sim, auto id) { return sim.blockedStringCount(id); },
     [](TJvHidDevice& device, bool& answered) {
         device.ReadSerialStringLater([&answered](const std::u16string&) { answered = true; });
     }},
    {"output report never taken",
     [](SimulatedBackend& sim, auto id, bool on) { sim.setWritesBlocked(id, on); },
     [](const SimulatedBackend& sim, auto id) { return sim.blockedWriteCount(id); },
     [](TJvHidDevice& device, bool&) {
         const Bytes report{0x00, 0x01};
         EXPECT_TRUE(device.WriteReportQueued(report.data(), 2));
     }},
    {"open never returns", [](SimulatedBackend& sim, auto, bool on) { sim.setOpensBlocked(on); },
     [](const SimulatedBackend& sim, auto) { return sim.blockedOpenCount(); },
     [](TJvHidDevice& device, bool& answered) {
         device.ReadIndexedStringLater(board::kInterfaceStringIndex,
                                       [&answered](const std::string&) { answered = true; });
     }},
};

class StuckBoard : public HeldBoard, public ::testing::WithParamInterface<Stuck> {};

TEST_P(StuckBoard, TheMainThreadGoesOnAndTheReleaseLeavesNothingBehind) {
    const Stuck& stuck = GetParam();
    bool answered = false;
    stuck.stick(sim, board, true);
    {
        RescueIfStuck guard([&] { stuck.stick(sim, board, false); });
        stuck.start(*held, answered);
        ASSERT_TRUE(eventually([&] { return stuck.held(sim, board) > 0; }))
            << "the call never reached the board";

        // Reports and other calls are handled while the call is held.
        sim.sendInputReport(board, {0x00, 0x01});
        EXPECT_TRUE(loop.runUntil([&] { return deliveries == 1; }, kHangGuard));
        bool posted = false;
        loop.post([&] { posted = true; });
        EXPECT_TRUE(loop.runUntil([&] { return posted; }, kHangGuard));

        controller->ReleaseDevice(held);
        EXPECT_TRUE(guard.returnedOnItsOwn()) << "the main thread waited for the board";
    }
    stuck.stick(sim, board, false);
    EXPECT_TRUE(eventually([&] { return sim.openChannelCount(board) == 0; }))
        << "a channel stayed open after the held call returned";
    settle();
    EXPECT_FALSE(answered) << "a result reached the main thread after the release";
}

INSTANTIATE_TEST_SUITE_P(Table, StuckBoard, ::testing::ValuesIn(kStuckCases),
                         [](const ::testing::TestParamInfo<Stuck>& param) {
                             std::string name = param.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

// The calls dorlit-ctl makes wait for a stuck board at most their bound, then fail.
TEST_F(ControllerFixture, SynchronousCallsOnAStuckBoardFailAfterTheirBound) {
    const auto board = sim.plug(board::simulatedBoard());
    makeController();
    settle();
    TJvHidDevice* device = nullptr;
    ASSERT_TRUE(controller->ClaimDeviceAt(0, device));
    sim.setStringsBlocked(board, true);
    sim.setWritesBlocked(board, true);
    {
        RescueIfStuck guard([&] {
            sim.setStringsBlocked(board, false);
            sim.setWritesBlocked(board, false);
        });
        EXPECT_EQ(device->ReadVendorString(), u"");
        EXPECT_EQ(device->ReadIndexedString(board::kInterfaceStringIndex), "");
        std::uint32_t written = 99;
        const Bytes report{0x00, 0x01};
        EXPECT_FALSE(device->WriteReport(report.data(), 2, written));
        EXPECT_EQ(written, 0u);
        controller->ReleaseDevice(device);
        EXPECT_TRUE(guard.returnedOnItsOwn()) << "a synchronous call waited past its bound";
    }
    sim.setStringsBlocked(board, false);
    sim.setWritesBlocked(board, false);
    EXPECT_TRUE(eventually([&] { return sim.openChannelCount(board) == 0; }));
}

// The open check dorlit-ctl makes before it reads: the system's answer, and false once an open
// that the system holds has taken its bound.
TEST_F(ControllerFixture, TheOpenCheckAnswersOrFailsAfterItsBound) {
    struct Case {
        const char* name;
        bool opensReadWrite;
        bool opensHeld;
        bool opens;
    };
    const Case cases[] = {
        {"opens", true, false, true},
        {"refused", false, false, false},
        {"open never returns", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = board::simulatedBoard();
        profile.opensReadWrite = c.opensReadWrite;
        const auto board = sim.plug(profile);
        makeController();
        settle();
        TJvHidDevice* device = nullptr;
        ASSERT_TRUE(controller->ClaimDeviceAt(0, device));
        sim.setOpensBlocked(c.opensHeld);
        {
            RescueIfStuck guard([&] { sim.setOpensBlocked(false); });
            EXPECT_EQ(device->OpensForReports(), c.opens);
            EXPECT_TRUE(guard.returnedOnItsOwn()) << "the check waited past its bound";
        }
        sim.setOpensBlocked(false);
        controller->ReleaseDevice(device);
        sim.unplug(board);
        settle();
    }
}

// A scan whose open the system holds: the main loop goes on, the controller's end returns,
// and the left scanning thread, which keeps the backend, closes the scan's channel and ends
// once the open returns.
TEST_F(ControllerFixture, AScanHeldInAnOpenHoldsUpNeitherTheLoopNorTheEnd) {
    sim.setOpensBlocked(true);
    const auto board = sim.plug(board::simulatedBoard());
    makeController();
    {
        RescueIfStuck guard([&] { sim.setOpensBlocked(false); });
        ASSERT_TRUE(eventually([&] { return sim.blockedOpenCount() > 0; }));
        bool posted = false;
        loop.post([&] { posted = true; });
        EXPECT_TRUE(loop.runUntil([&] { return posted; }, kHangGuard));
        EXPECT_TRUE(controller->ScanPending());
        controller.reset();
        EXPECT_TRUE(guard.returnedOnItsOwn()) << "the controller's end waited for the open";
    }
    EXPECT_FALSE(handedOut.expired()) << "the scanning thread left in the open lost its backend";
    sim.setOpensBlocked(false);
    EXPECT_TRUE(allThreadsEnded());
    EXPECT_EQ(sim.openChannelCount(board), 0);
    settle();
    EXPECT_EQ(deviceChanges, 0) << "a scan result reached the main thread after the end";
}

// Results of reads made without waiting come back in the order they were asked for, as the
// synchronous reads give them.
TEST_F(ControllerFixture, ReadsWithoutWaitingAnswerInOrder) {
    sim.plug(board::simulatedBoard());
    makeController();
    settle();
    TJvHidDevice* device = nullptr;
    ASSERT_TRUE(controller->ClaimDeviceAt(0, device));
    std::vector<std::string> answers;
    const auto note = [&](const std::u16string& text) { answers.push_back(hid::WideToAnsi(text)); };
    device->ReadVendorStringLater(note);
    device->ReadIndexedStringLater(board::kInterfaceStringIndex,
                                   [&](const std::string& text) { answers.push_back(text); });
    device->ReadSerialStringLater(note);
    device->ReadVendorStringLater(note);  // stored by now or not: the same text
    device->ReadIndexedStringLater(0, [&](const std::string& text) { answers.push_back(text); });
    ASSERT_TRUE(loop.runUntil([&] { return answers.size() == 5; }, kHangGuard));
    EXPECT_EQ(answers, (std::vector<std::string>{"Tolvane", "Dorlit HID Interface", "DORLIT-0001",
                                                 "Tolvane", ""}));
}

}  // namespace
