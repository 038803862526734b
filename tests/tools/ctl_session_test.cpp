#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/plain_main_loop.h"
#include "platform/hid/sim/simulated_backend.h"
#include "tools/ctl/ctl_session.h"
#include "tools/ctl/exit_status.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// An output stream that another thread may read while the session writes to it.
class SharedText : private std::streambuf {
public:
    SharedText() : stream(this) {}
    std::ostream stream;

    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

    // Waits (up to a generous limit, only against hangs) until `part` has been written.
    bool waitFor(const std::string& part) const {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (text().find(part) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    int lineCount() const {
        const std::string all = text();
        return static_cast<int>(std::count(all.begin(), all.end(), '\n'));
    }

private:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            std::lock_guard lock(mutex_);
            text_ += static_cast<char>(c);
        }
        return c;
    }

    mutable std::mutex mutex_;
    std::string text_;
};

std::chrono::system_clock::time_point fixedTime() {
    using namespace std::chrono;
    return sys_days{2026y / 1 / 2} + 3h + 4min + 5s + 678ms;
}

// dorlit-ctl's commands on a simulated system, run on the test thread as the program's main
// thread; a "board" thread plays the user at the board where a command waits for one.
class CtlSessionTest : public ::testing::Test {
protected:
    hid::sim::SimulatedBackend sim;
    hid::PlainMainLoop loop;
    SharedText out;
    SharedText err;
    std::atomic<bool> stop{false};
    ctl::CtlSession session{sim, loop, {out.stream, err.stream, &fixedTime, stop}};
    std::thread board;

    ~CtlSessionTest() override {
        if (board.joinable()) {
            board.join();
        }
    }

    int run(std::vector<std::string> arguments) {
        const auto parsed = ctl::parseArguments(arguments);
        if (const auto* error = std::get_if<ctl::UsageError>(&parsed)) {
            ADD_FAILURE() << error->message;
            return -1;
        }
        return session.run(std::get<ctl::CtlOptions>(parsed));
    }

    static hid::sim::DeviceProfile boardAt(std::string path, std::u16string serial) {
        auto profile = board::simulatedBoard(std::move(serial));
        profile.path = std::move(path);
        return profile;
    }

    // One error line on stderr containing `part`, nothing else.
    void expectOneErrorLine(const std::string& part) {
        EXPECT_EQ(err.lineCount(), 1) << err.text();
        EXPECT_NE(err.text().find("dorlit-ctl: " + part), std::string::npos) << err.text();
    }
};

TEST_F(CtlSessionTest, ListShowsEveryBoardAndNoOtherDevice) {
    sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    auto other = boardAt("/dev/hidraw1", u"KEYB");
    other.attributes.ProductID = 0x9999;
    sim.plug(other);
    auto board2 = boardAt("/dev/hidraw2", u"B-2");
    board2.attributes.VersionNumber = 0x0203;
    sim.plug(board2);

    EXPECT_EQ(run({"list"}), ctl::kSuccess);
    EXPECT_EQ(out.text(),
              "PATH          SERIAL  VERSION\n"
              "/dev/hidraw0  A-1     1.00\n"
              "/dev/hidraw2  B-2     2.03\n");
    EXPECT_EQ(err.text(), "");
}

TEST_F(CtlSessionTest, ListWithSerialShowsThatBoardOnly) {
    sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    sim.plug(boardAt("/dev/hidraw2", u"B-2"));
    EXPECT_EQ(run({"--json", "list", "--serial", "B-2"}), ctl::kSuccess);
    EXPECT_EQ(out.text(), R"([{"path":"/dev/hidraw2","serial":"B-2","version":"1.00"}])"
                          "\n");
}

struct NoBoardCase {
    std::vector<std::string> arguments;
    std::string stdoutText;
};

class NoBoard : public CtlSessionTest, public ::testing::WithParamInterface<NoBoardCase> {};

// Every command ends with the no-board status and one line on stderr; a board with another
// serial number, and a device with the board's vendor but another product, are not used.
TEST_P(NoBoard, GivesItsOwnStatus) {
    auto other = boardAt("/dev/hidraw1", u"A-1");
    other.attributes.ProductID = 0x1236;
    const auto otherId = sim.plug(other);
    const auto boardId = sim.plug(boardAt("/dev/hidraw2", u"A-1"));
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.insert(arguments.end(), {"--serial", "Z-9"});

    EXPECT_EQ(run(arguments), ctl::kNoBoard);
    EXPECT_EQ(out.text(), GetParam().stdoutText);
    expectOneErrorLine("no Dorlit board (" + board::usbId() +
                       ") with serial number 'Z-9' is attached");
    EXPECT_TRUE(sim.writtenReports(boardId).empty());
    EXPECT_TRUE(sim.writtenReports(otherId).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, NoBoard,
                         ::testing::Values(NoBoardCase{{"list"}, ""},
                                           NoBoardCase{{"--json", "list"}, "[]\n"},
                                           NoBoardCase{{"leds", "0xFF"}, ""},
                                           NoBoardCase{{"strings"}, ""},
                                           NoBoardCase{{"watch", "--timeout", "5"}, ""}));

TEST_F(CtlSessionTest, WithoutHidServicesEveryCommandIsAnIoError) {
    sim.setServicesPresent(false);
    sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    EXPECT_EQ(run({"list"}), ctl::kIoError);
    expectOneErrorLine("the system's HID services are not available");
}

TEST_F(CtlSessionTest, WaitTakesABoardPluggedInLater) {
    board = std::thread([this] {
        std::this_thread::sleep_for(100ms);
        sim.plug(boardAt("/dev/hidraw4", u"LATE"));
    });
    EXPECT_EQ(run({"--wait", "10", "list"}), ctl::kSuccess);
    EXPECT_NE(out.text().find("/dev/hidraw4  LATE"), std::string::npos) << out.text();
}

struct LedsCase {
    std::vector<std::string> arguments;
    Bytes report;
};

class Leds : public CtlSessionTest, public ::testing::WithParamInterface<LedsCase> {};

// The whole LED byte goes out in one two-byte report, report ID 0x00 first; nothing else is
// written (no all-off report at the claim as the window makes).
TEST_P(Leds, WriteOneTwoByteReport) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    EXPECT_EQ(run(GetParam().arguments), ctl::kSuccess);
    EXPECT_EQ(sim.writtenReports(id), std::vector<Bytes>{GetParam().report});
    EXPECT_EQ(sim.openChannelCount(id), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Leds,
                         ::testing::Values(LedsCase{{"leds", "0"}, {0x00, 0x00}},
                                           LedsCase{{"leds", "0x81"}, {0x00, 0x81}},
                                           LedsCase{{"leds", "255"}, {0x00, 0xFF}},
                                           LedsCase{{"leds", "P1.18=on"}, {0x00, 0x04}},
                                           LedsCase{{"leds", "P1.23=on", "P1.16=on"},
                                                    {0x00, 0x81}}));

TEST_F(CtlSessionTest, LedsGoToTheBoardWithTheSerialNumber) {
    const auto first = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    const auto second = sim.plug(boardAt("/dev/hidraw1", u"B-2"));
    EXPECT_EQ(run({"--json", "leds", "5", "--serial", "B-2"}), ctl::kSuccess);
    EXPECT_TRUE(sim.writtenReports(first).empty());
    EXPECT_EQ(sim.writtenReports(second), (std::vector<Bytes>{{0x00, 0x05}}));
    EXPECT_EQ(out.text(), R"({"path":"/dev/hidraw1","serial":"B-2","leds":5})"
                          "\n");
}

TEST_F(CtlSessionTest, RefusedWriteIsAnIoError) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    sim.setWriteFails(id, true);
    EXPECT_EQ(run({"leds", "1"}), ctl::kIoError);
    EXPECT_EQ(out.text(), "");
    expectOneErrorLine("cannot write the LED report to /dev/hidraw0");
}

TEST_F(CtlSessionTest, StringsFollowTheNarrowRuleAndStayPlainText) {
    auto profile = boardAt("/dev/hidraw0", u"S\u20ac-1");
    profile.manufacturer = u"Tolvane \"GmbH\"\u001b[2J";
    profile.product = u"Dorlit \u4e2d";
    profile.indexedStrings[board::kInterfaceStringIndex] = u"HID\nInterface";
    sim.plug(profile);

    EXPECT_EQ(run({"--json", "strings"}), ctl::kSuccess);
    EXPECT_EQ(out.text(), R"({"path":"/dev/hidraw0","manufacturer":"Tolvane \"GmbH\"\u001b[2J",)"
                          R"("product":"Dorlit ?","serial":"S)"
                          "\xe2\x82\xac"
                          R"(-1","interface":"HID\nInterface"})"
                          "\n");
}

TEST_F(CtlSessionTest, MissingStringsAreEmpty) {
    auto profile = boardAt("/dev/hidraw0", u"A-1");
    profile.manufacturer.reset();
    profile.indexedStrings.clear();
    sim.plug(profile);
    EXPECT_EQ(run({"strings"}), ctl::kSuccess);
    EXPECT_NE(out.text().find("Manufacturer:  \n"), std::string::npos) << out.text();
    EXPECT_NE(out.text().find("Interface:     \n"), std::string::npos) << out.text();
}

// Where the language list cannot be read the window's rule rejects the serial number; --raw
// shows what the device answered all the same.
TEST_F(CtlSessionTest, RawStringsSkipTheSerialNumberCheck) {
    auto profile = boardAt("/dev/hidraw0", u"DORLIT-VM");
    profile.languageIds.reset();
    sim.plug(profile);
    EXPECT_EQ(run({"--json", "strings"}), ctl::kSuccess);
    EXPECT_NE(out.text().find(R"("serial":"",)"), std::string::npos) << out.text();
    EXPECT_EQ(run({"--json", "strings", "--raw"}), ctl::kSuccess);
    EXPECT_NE(out.text().find(R"("serial":"DORLIT-VM",)"), std::string::npos) << out.text();
}

TEST_F(CtlSessionTest, WatchPrintsOneLinePerInt1ChangeUntilCount) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    board = std::thread([&] {
        ASSERT_TRUE(out.waitFor("watching"));
        // Only the first data byte counts; repeats of a state are no change.
        for (const Bytes& report : {Bytes{0x00, 0x01}, Bytes{0x00, 0x80}, Bytes{0x05, 0xFF, 0x00},
                                    Bytes{0x00, 0x00, 0x01}}) {
            sim.sendInputReport(id, report);
        }
    });
    EXPECT_EQ(run({"watch", "--count", "2", "--timeout", "60"}), ctl::kSuccess);
    EXPECT_EQ(out.text(),
              "2026-01-02T03:04:05.678Z watching /dev/hidraw0 (serial A-1)\n"
              "2026-01-02T03:04:05.678Z INT1 pressed\n"
              "2026-01-02T03:04:05.678Z INT1 not pressed\n");
    EXPECT_EQ(sim.openChannelCount(id), 0);
}

TEST_F(CtlSessionTest, WatchTimeoutBeforeCountHasItsOwnStatus) {
    sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    EXPECT_EQ(run({"watch", "--count", "1", "--timeout", "0.2"}), ctl::kWatchTimeout);
    EXPECT_EQ(run({"watch", "--timeout", "0.2"}), ctl::kSuccess);
}

TEST_F(CtlSessionTest, WatchEndsWhenInterrupted) {
    sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    board = std::thread([&] {
        ASSERT_TRUE(out.waitFor("watching"));
        stop = true;
    });
    EXPECT_EQ(run({"watch"}), ctl::kSuccess);
}

TEST_F(CtlSessionTest, WatchFollowsUnplugAndReplug) {
    const auto first = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    board = std::thread([&] {
        ASSERT_TRUE(out.waitFor("watching"));
        sim.sendInputReport(first, {0x00, 0x01});
        ASSERT_TRUE(out.waitFor(R"("pressed")"));
        sim.unplug(first);
        ASSERT_TRUE(out.waitFor(R"("unplugged")"));
        const auto again = sim.plug(boardAt("/dev/hidraw5", u"A-1"));
        ASSERT_TRUE(out.waitFor(R"("plugged","path":"/dev/hidraw5")"));
        // The new claim starts from an unknown state: the first report shows, pressed or not.
        sim.sendInputReport(again, {0x00, 0x01});
    });
    EXPECT_EQ(run({"--json", "watch", "--count", "2", "--timeout", "60"}), ctl::kSuccess);
    const std::string time = R"({"time":"2026-01-02T03:04:05.678Z",)";
    EXPECT_EQ(out.text(), time +
                              R"("event":"watching","path":"/dev/hidraw0","serial":"A-1"})"
                              "\n" +
                              time +
                              R"("event":"pressed","int1":true})"
                              "\n" +
                              time +
                              R"("event":"unplugged","path":"/dev/hidraw0","serial":"A-1"})"
                              "\n" +
                              time +
                              R"("event":"plugged","path":"/dev/hidraw5","serial":"A-1"})"
                              "\n" +
                              time +
                              R"("event":"pressed","int1":true})"
                              "\n");
}

TEST_F(CtlSessionTest, ScriptRunsEachLineAndMarksItsEnd) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    std::vector<std::string> lines = {"# a comment", "", "leds 0x03", "blink", "list"};
    std::size_t next = 0;
    ctl::CtlOptions base;
    base.json = true;
    const int status = session.runScript(base, [&]() -> std::optional<std::string> {
        return next < lines.size() ? std::optional(lines[next++]) : std::nullopt;
    });
    EXPECT_EQ(status, ctl::kUsageError);  // the first failing line's status
    EXPECT_EQ(sim.writtenReports(id), (std::vector<Bytes>{{0x00, 0x03}}));
    EXPECT_EQ(out.text(), R"({"path":"/dev/hidraw0","serial":"A-1","leds":3})"
                          "\n"
                          "# exit 0\n"
                          "# exit 2\n"
                          R"([{"path":"/dev/hidraw0","serial":"A-1","version":"1.00"}])"
                          "\n"
                          "# exit 0\n");
    expectOneErrorLine("unknown command 'blink'");
}

}  // namespace
