#include <gtest/gtest.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/main_loop/plain_main_loop.h"
#include "platform/hid/sim/simulated_backend.h"
#include "tests/tools/ctl_session_fixture.h"
#include "tools/ctl/ctl_session.h"
#include "tools/ctl/exit_status.h"

namespace {

using namespace ctl_test;
using namespace std::chrono_literals;

// Waits up to 10 s for `done`: a request the board held ends on its worker after the command.
template <class Done>
void waitUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
}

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

struct SerialAskCase {
    std::vector<std::string> arguments;
    bool asksStrings;  // whether the board is asked for any string (its serial number)
};

class SerialAsk : public CtlSessionTest, public ::testing::WithParamInterface<SerialAskCase> {};

// A string request goes over the bus and one that the board never answers holds the command
// for a second: the board is asked for its serial number only where the output shows it or
// --serial picks by it.
TEST_P(SerialAsk, OnlyWhereShownOrPickedBy) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    EXPECT_EQ(run(GetParam().arguments), ctl::kSuccess);
    EXPECT_EQ(sim.stringRequestCount(id) > 0, GetParam().asksStrings) << out.text();
}

INSTANTIATE_TEST_SUITE_P(Table, SerialAsk,
                         ::testing::Values(SerialAskCase{{"leds", "1"}, false},
                                           SerialAskCase{{"leds", "1", "--path", "/dev/hidraw0"},
                                                         false},
                                           SerialAskCase{{"--json", "leds", "1"}, true},
                                           SerialAskCase{{"leds", "1", "--serial", "A-1"}, true},
                                           SerialAskCase{{"list"}, true}));

struct OpensCase {
    std::vector<std::string> arguments;
    int boardOpens;  // channels the command opens on the board for reports
    std::vector<Bytes> written;
    std::string output;
};

class OneShotOpens : public CtlSessionTest, public ::testing::WithParamInterface<OpensCase> {};

// leds and list pay for the listing and what they ask of the board alone: no other device is
// opened for reports (as the controller's identifying scan would) or asked anything, and the
// board is opened for its reports only to write one.
TEST_P(OneShotOpens, OnlyTheBoard) {
    auto keyboard = boardAt("/dev/hidraw0", u"KEYB");
    keyboard.attributes.ProductID = 0x9999;
    const auto other = sim.plug(keyboard);
    const auto id = sim.plug(boardAt("/dev/hidraw1", u"A-1"));
    EXPECT_EQ(run(GetParam().arguments), ctl::kSuccess) << err.text();
    EXPECT_EQ(sim.reportOpenCount(other), 0);
    EXPECT_EQ(sim.stringRequestCount(other), 0);
    EXPECT_EQ(sim.reportOpenCount(id), GetParam().boardOpens);
    EXPECT_EQ(sim.openChannelCount(id), 0);
    EXPECT_EQ(sim.writtenReports(id), GetParam().written);
    EXPECT_EQ(out.text(), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OneShotOpens,
    ::testing::Values(
        OpensCase{{"leds", "1"}, 1, {{0x00, 0x01}}, "/dev/hidraw1: LEDs 0x01 (on: P1.16)\n"},
        OpensCase{{"--path", "/dev/hidraw1", "leds", "1"},
                  1,
                  {{0x00, 0x01}},
                  "/dev/hidraw1: LEDs 0x01 (on: P1.16)\n"},
        OpensCase{{"--json", "leds", "1"},
                  1,
                  {{0x00, 0x01}},
                  "{\"path\":\"/dev/hidraw1\",\"serial\":\"A-1\",\"leds\":1}\n"},
        OpensCase{{"list"}, 0, {}, "PATH          SERIAL  VERSION\n/dev/hidraw1  A-1     1.00\n"}));

// list reads the serial numbers itself, without the controller: a board that holds the
// request costs the command its bound, and the other boards are still listed.
TEST_F(CtlSessionTest, ListGoesOnPastABoardThatHoldsItsSerialNumber) {
    const auto held = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    sim.plug(boardAt("/dev/hidraw1", u"B-2"));
    sim.setStringsBlocked(held, true);
    EXPECT_EQ(run({"list"}), ctl::kSuccess);
    sim.setStringsBlocked(held, false);
    EXPECT_EQ(out.text(),
              "PATH          SERIAL  VERSION\n"
              "/dev/hidraw0          1.00\n"
              "/dev/hidraw1  B-2     1.00\n");
    // The held request ends once the board lets go of it; its channel is closed then.
    waitUntil([&] { return sim.blockedStringCount(held) == 0 && sim.openChannelCount(held) == 0; });
    EXPECT_EQ(sim.openChannelCount(held), 0);
}

// A board that never takes the write costs leds its write bound, not the system's: the worker
// that holds the write closes its channel once the board lets go.
TEST_F(CtlSessionTest, LedsEndAtTheWriteBoundWhereTheBoardHoldsTheWrite) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    sim.setWritesBlocked(id, true);
    EXPECT_EQ(run({"leds", "1"}), ctl::kIoError);
    sim.setWritesBlocked(id, false);
    expectOneErrorLine("cannot write the LED report to /dev/hidraw0");
    waitUntil([&] { return sim.openChannelCount(id) == 0; });
    EXPECT_EQ(sim.openChannelCount(id), 0);
}

TEST_F(CtlSessionTest, RefusedWriteIsAnIoError) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    sim.setWriteFails(id, true);
    EXPECT_EQ(run({"leds", "1"}), ctl::kIoError);
    EXPECT_EQ(out.text(), "");
    expectOneErrorLine("cannot write the LED report to /dev/hidraw0");
}

// Device strings whole, in any script, through the whole program: strings (checked and --raw)
// and list, in plain text and JSON.
struct WholeStringsCase {
    std::vector<std::string> arguments;
    std::string output;
};

class WholeStrings : public CtlSessionTest,
                     public ::testing::WithParamInterface<WholeStringsCase> {};

TEST_P(WholeStrings, KeepEveryScriptAndEscapeControls) {
    auto profile = boardAt("/dev/hidraw0", u"\u0394-\u4e2d-01");
    profile.manufacturer = u"Tolvane \"GmbH\"\u001b[2J";
    profile.product = u"Dorlit \u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \U0001F600  ";
    profile.indexedStrings[board::kInterfaceStringIndex] = u"HID\nInterface";
    sim.plug(profile);

    EXPECT_EQ(run(GetParam().arguments), ctl::kSuccess);
    EXPECT_EQ(out.text(), GetParam().output);
    EXPECT_EQ(err.text(), "");
}

const std::string kGreekProduct =
    "Dorlit \xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1 "
    "\xf0\x9f\x98\x80  ";
const std::string kSerial = "\xce\x94-\xe4\xb8\xad-01";  // six characters
const std::string kStringsJson =
    R"({"path":"/dev/hidraw0","manufacturer":"Tolvane \"GmbH\"\u001b[2J",)"
    R"("product":")" +
    kGreekProduct + R"(","serial":")" + kSerial +
    R"(","interface":"HID\nInterface"})"
    "\n";
const std::string kStringsText =
    "Manufacturer:  Tolvane \"GmbH\"\\x1b[2J\n"
    "Product:       " +
    kGreekProduct +
    "\n"
    "Serial number: " +
    kSerial +
    "\n"
    "Interface:     HID\\x0aInterface\n";

INSTANTIATE_TEST_SUITE_P(
    Table, WholeStrings,
    ::testing::Values(WholeStringsCase{{"--json", "strings"}, kStringsJson},
                      WholeStringsCase{{"--json", "strings", "--raw"}, kStringsJson},
                      WholeStringsCase{{"strings"}, kStringsText},
                      WholeStringsCase{{"strings", "--raw"}, kStringsText},
                      WholeStringsCase{{"--json", "list"},
                                       R"([{"path":"/dev/hidraw0","serial":")" + kSerial +
                                           R"(","version":"1.00"}])"
                                           "\n"},
                      WholeStringsCase{
                          {"list"},
                          "PATH          SERIAL  VERSION\n/dev/hidraw0  " + kSerial + "  1.00\n"},
                      // --serial names the whole serial number, as list shows it.
                      WholeStringsCase{{"--json", "list", "--serial", kSerial},
                                       R"([{"path":"/dev/hidraw0","serial":")" + kSerial +
                                           R"(","version":"1.00"}])"
                                           "\n"}));

struct RefusalCase {
    bool hasManufacturer;
    bool hasInterface;
    int status;
    std::string errorLine;  // empty: nothing on stderr
};

class RefusedStrings : public CtlSessionTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refused string shows empty. The board's own strings must be there, so their refusal is a
// failure; the interface string is optional firmware, and a board without it still passes.
TEST_P(RefusedStrings, ShowEmptyAndOnlyTheBoardsOwnFail) {
    auto profile = boardAt("/dev/hidraw0", u"A-1");
    if (!GetParam().hasManufacturer) {
        profile.manufacturer.reset();
    }
    if (!GetParam().hasInterface) {
        profile.indexedStrings.clear();
    }
    sim.plug(profile);
    EXPECT_EQ(run({"strings"}), GetParam().status);
    EXPECT_NE(out.text().find("Serial number: A-1\n"), std::string::npos) << out.text();
    if (!GetParam().hasManufacturer) {
        EXPECT_NE(out.text().find("Manufacturer:  \n"), std::string::npos) << out.text();
    }
    if (!GetParam().hasInterface) {
        EXPECT_NE(out.text().find("Interface:     \n"), std::string::npos) << out.text();
    }
    if (GetParam().errorLine.empty()) {
        EXPECT_EQ(err.text(), "");
    } else {
        expectOneErrorLine(GetParam().errorLine);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedStrings,
    ::testing::Values(RefusalCase{true, false, ctl::kSuccess, ""},
                      RefusalCase{false, true, ctl::kIoError,
                                  "the board at /dev/hidraw0 did not give every string: "
                                  "manufacturer: refused"}));

struct SilenceCase {
    const char* name;
    bool heldByTheBoard;  // else the system gives each request up at once
    std::string errorLine;
};

class SilentStrings : public CtlSessionTest, public ::testing::WithParamInterface<SilenceCase> {};

// A board that never answers a string request ends the reads: the requests after it would
// only wait behind it (where the board holds it past the bound) or time out in turn (where the
// system gave it up), and the status says the strings are not the board's. The line tells
// silence from refusal.
TEST_P(SilentStrings, EndTheReadsAsAFailure) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    if (GetParam().heldByTheBoard) {
        sim.setStringsBlocked(id, true);
    } else {
        sim.setStringsUnanswered(id, true);
    }
    EXPECT_EQ(run({"--json", "strings"}), ctl::kIoError);
    // Counted before the held requests may go on.
    EXPECT_LE(sim.stringRequestCount(id), 2)
        << "the claim's serial number and the manufacturer; nothing asked after it";
    sim.setStringsBlocked(id, false);
    EXPECT_NE(out.text().find(R"("manufacturer":"",)"), std::string::npos) << out.text();
    expectOneErrorLine(GetParam().errorLine);
    // The held requests end once the board lets go of them; none is left behind.
    waitUntil([&] { return sim.blockedStringCount(id) == 0; });
    EXPECT_EQ(sim.blockedStringCount(id), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SilentStrings,
    ::testing::Values(SilenceCase{"held", true,
                                  "the board at /dev/hidraw0 did not give every string: "
                                  "manufacturer: no answer within 2500 ms; product, serial "
                                  "number, interface: not asked behind it"},
                      SilenceCase{"timed_out", false,
                                  "the board at /dev/hidraw0 did not give every string: "
                                  "manufacturer: no answer, the request timed out; product, "
                                  "serial number, interface: not asked after it"}),
    [](const ::testing::TestParamInfo<SilenceCase>& param) {
        return std::string(param.param.name);
    });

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

struct WatchCase {
    std::optional<Bytes> answer;  // to the request for the current input report; none: no answer
    std::vector<Bytes> reports;
    std::string count;
    std::vector<std::string> lines;  // after the watching line, without the time stamp
};

class WatchReports : public CtlSessionTest, public ::testing::WithParamInterface<WatchCase> {};

// The state comes at once where the board answers the request for it, and from the first
// report where it does not, which is then no change; only the first data byte counts, a repeat
// of a state is no change, and nothing is written after the count is reached.
TEST_P(WatchReports, GiveTheStateThenOneLinePerChangeUntilCount) {
    auto profile = boardAt("/dev/hidraw0", u"A-1");
    profile.currentInputReport = GetParam().answer;
    const auto id = sim.plug(profile);
    board = std::thread([&] {
        ASSERT_TRUE(out.waitFor("state"));
        ASSERT_TRUE(readingBegun());
        for (const Bytes& report : GetParam().reports) {
            sim.sendInputReport(id, report);
        }
    });
    EXPECT_EQ(run({"watch", "--count", GetParam().count, "--timeout", "60"}), ctl::kSuccess);
    const std::string time = "2026-01-02T03:04:05.678Z ";
    std::string expected = time + "watching /dev/hidraw0 (serial A-1)\n";
    for (const std::string& line : GetParam().lines) {
        expected += time + line + "\n";
    }
    EXPECT_EQ(out.text(), expected);
    EXPECT_EQ(sim.openChannelCount(id), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WatchReports,
    ::testing::Values(
        // "Wait for a press": the released state at the start is not the awaited change.
        WatchCase{std::nullopt,
                  {{0x00, 0x00}, {0x00, 0x00}, {0x00, 0x01}},
                  "1",
                  {"state unknown", "state INT1 not pressed", "INT1 pressed"}},
        WatchCase{
            std::nullopt,
            {{0x00, 0x01}, {0x00, 0x80}, {0x05, 0xFF, 0x00}, {0x00, 0x00, 0x01}, {0x00, 0x01}},
            "2",
            {"state unknown", "state INT1 pressed", "INT1 not pressed", "INT1 pressed"}},
        // Reports still on their way when the count is reached give no line.
        WatchCase{std::nullopt,
                  {{0x00, 0x00}, {0x00, 0x01}, {0x00, 0x00}, {0x00, 0x01}, {0x00, 0x00}},
                  "1",
                  {"state unknown", "state INT1 not pressed", "INT1 pressed"}},
        // A board that reports only on change: its first report is the first change.
        WatchCase{
            Bytes{0x00, 0x00}, {{0x00, 0x01}}, "1", {"state INT1 not pressed", "INT1 pressed"}},
        WatchCase{Bytes{0x00, 0x01},
                  {{0x00, 0x01}, {0x00, 0x00}, {0x00, 0x01}},
                  "1",
                  {"state INT1 pressed", "INT1 not pressed"}},
        // An answer without a data byte carries no state.
        WatchCase{Bytes{0x00},
                  {{0x00, 0x01}, {0x00, 0x00}},
                  "1",
                  {"state unknown", "state INT1 pressed", "INT1 not pressed"}}));

// A board whose first data byte is signed (-128 to 127) and whose second is not.
TEST_F(CtlSessionTest, WatchDecodesEachReportByTheBoardsDescriptor) {
    auto profile = boardAt("/dev/hidraw0", u"A-1");
    profile.reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95,
                                0x01, 0x15, 0x80, 0x25, 0x7F, 0x09, 0x02, 0x81, 0x02, 0x15,
                                0x00, 0x26, 0xFF, 0x00, 0x09, 0x04, 0x81, 0x02, 0xC0};
    profile.caps.InputReportByteLength = 3;
    const auto id = sim.plug(profile);
    board = std::thread([&] {
        ASSERT_TRUE(out.waitFor("watching"));
        ASSERT_TRUE(readingBegun());
        sim.sendInputReport(id, {0x00, 0x00, 0x05});
        sim.sendInputReport(id, {0x00, 0xFF, 0x80});
    });
    EXPECT_EQ(run({"watch", "--decode", "--count", "1", "--timeout", "60"}), ctl::kSuccess);
    const std::string time = "2026-01-02T03:04:05.678Z ";
    EXPECT_EQ(out.text(), time + "watching /dev/hidraw0 (serial A-1)\n" + time + "state unknown\n" +
                              time + "report 0: 0x0002 = 0, 0x0004 = 5\n" + time +
                              "state INT1 not pressed\n" + time +
                              "report 0: 0x0002 = -1, 0x0004 = 128\n" + time + "INT1 pressed\n");
}

TEST_F(CtlSessionTest, WatchDecodeNeedsTheDescriptor) {
    auto profile = boardAt("/dev/hidraw0", u"A-1");
    profile.reportDescriptor.clear();
    const auto id = sim.plug(profile);
    EXPECT_EQ(run({"watch", "--decode", "--timeout", "5"}), ctl::kIoError);
    expectOneErrorLine("cannot read the report descriptor of /dev/hidraw0");
    EXPECT_EQ(sim.openChannelCount(id), 0);
}

TEST_F(CtlSessionTest, WatchTimeoutBeforeCountHasItsOwnStatus) {
    sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    EXPECT_EQ(run({"watch", "--count", "1", "--timeout", "0.2"}), ctl::kWatchTimeout);
    EXPECT_EQ(run({"watch", "--timeout", "0.2"}), ctl::kSuccess);
}

struct InterruptCase {
    std::vector<std::string> arguments;
    bool boardPlugged;        // an unresponsive board: no reports, no answers
    std::string waitForLine;  // what the command writes before it waits; empty: nothing
    int status;
};

class Interrupted : public CtlSessionTest, public ::testing::WithParamInterface<InterruptCase> {};

// Ctrl+C ends whatever wait a command is in: for a board to be plugged in, for reports of a
// board that sends none, for the next script line on an input that stays open. A script line
// that comes after the interrupt is not run.
TEST_P(Interrupted, EndsTheCommand) {
    std::optional<hid::sim::SimulatedBackend::DeviceId> id;
    if (GetParam().boardPlugged) {
        id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
        sim.setUnresponsive(*id, true);
    }
    board = std::thread([&] {
        if (!GetParam().waitForLine.empty()) {
            ASSERT_TRUE(out.waitFor(GetParam().waitForLine));
        }
        std::this_thread::sleep_for(50ms);  // most likely inside the wait by now
        stop = true;
    });
    EXPECT_EQ(run(GetParam().arguments), GetParam().status);
    board.join();
    script.write("leds 1\n");
    script.end();
    if (id) {
        EXPECT_TRUE(sim.writtenReports(*id).empty());
        EXPECT_EQ(sim.openChannelCount(*id), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Interrupted,
    ::testing::Values(InterruptCase{{"--wait", "60", "list"}, false, "", ctl::kNoBoard},
                      InterruptCase{{"--wait", "60", "leds", "1"}, false, "", ctl::kNoBoard},
                      InterruptCase{{"--wait", "60", "strings"}, false, "", ctl::kNoBoard},
                      InterruptCase{{"watch"}, true, "state unknown", ctl::kSuccess},
                      InterruptCase{{"watch", "--count", "1", "--timeout", "60"},
                                    true,
                                    "state unknown",
                                    ctl::kSuccess},
                      InterruptCase{{"script"}, true, "", ctl::kSuccess},
                      InterruptCase{{"--wait", "60", "script"}, true, "", ctl::kSuccess}));

TEST_F(CtlSessionTest, WatchFollowsUnplugAndReplug) {
    const auto first = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    board = std::thread([&] {
        ASSERT_TRUE(out.waitFor("watching"));
        ASSERT_TRUE(readingBegun());
        sim.sendInputReport(first, {0x00, 0x01});
        sim.sendInputReport(first, {0x00, 0x00});
        ASSERT_TRUE(out.waitFor(R"("released")"));
        sim.unplug(first);
        ASSERT_TRUE(out.waitFor(R"("unplugged")"));
        const auto again = sim.plug(boardAt("/dev/hidraw5", u"A-1"));
        ASSERT_TRUE(out.waitFor(R"("plugged","path":"/dev/hidraw5")"));
        // The new claim starts from an unknown state: its first report is the state again, and
        // only the change after it counts.
        ASSERT_TRUE(readingBegun());
        sim.sendInputReport(again, {0x00, 0x00});
        sim.sendInputReport(again, {0x00, 0x01});
    });
    EXPECT_EQ(run({"--json", "watch", "--count", "2", "--timeout", "60"}), ctl::kSuccess);
    const std::string time = R"({"time":"2026-01-02T03:04:05.678Z",)";
    EXPECT_EQ(out.text(), time +
                              R"("event":"watching","path":"/dev/hidraw0","serial":"A-1"})"
                              "\n" +
                              time +
                              R"("event":"state","int1":null})"
                              "\n" +
                              time +
                              R"("event":"state","int1":true})"
                              "\n" +
                              time +
                              R"("event":"released","int1":false})"
                              "\n" +
                              time +
                              R"("event":"unplugged","path":"/dev/hidraw0","serial":"A-1"})"
                              "\n" +
                              time +
                              R"("event":"plugged","path":"/dev/hidraw5","serial":"A-1"})"
                              "\n" +
                              time +
                              R"("event":"state","int1":null})"
                              "\n" +
                              time +
                              R"("event":"state","int1":false})"
                              "\n" +
                              time +
                              R"("event":"pressed","int1":true})"
                              "\n");
}

TEST_F(CtlSessionTest, WatchEndsWhenTheReplugedBoardCannotBeRead) {
    const auto first = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    board = std::thread([&] {
        ASSERT_TRUE(out.waitFor("watching"));
        sim.unplug(first);
        ASSERT_TRUE(out.waitFor("unplugged"));
        auto locked = boardAt("/dev/hidraw5", u"A-1");
        locked.opensReadWrite = false;
        sim.plug(locked);
    });
    EXPECT_EQ(run({"watch", "--timeout", "60"}), ctl::kIoError);
    EXPECT_EQ(out.text().find("plugged /dev/hidraw5"), std::string::npos) << out.text();
    expectOneErrorLine("cannot read the board's reports from /dev/hidraw5");
}

struct NoAccessCase {
    std::vector<std::string> arguments;
    hid::OpenRefusal refusal;  // why the node does not open for reading and writing
    std::string error;
};

class WithoutReadWriteAccess : public CtlSessionTest,
                               public ::testing::WithParamInterface<NoAccessCase> {};

// A board whose node the user may open for queries only (no udev rule yet) can be listed, but
// a command that must read or write reports fails with the I/O status; watch must not wait on
// reports that can never come.
TEST_P(WithoutReadWriteAccess, IsAnIoError) {
    auto profile = boardAt("/dev/hidraw0", u"A-1");
    profile.opensReadWrite = false;
    profile.readWriteRefusal = GetParam().refusal;
    const auto id = sim.plug(profile);
    EXPECT_EQ(run(GetParam().arguments), ctl::kIoError);
    EXPECT_EQ(out.text(), "");
    expectOneErrorLine(GetParam().error);
    EXPECT_EQ(sim.openChannelCount(id), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WithoutReadWriteAccess,
    ::testing::Values(NoAccessCase{{"leds", "1"},
                                   hid::OpenRefusal::Other,
                                   "cannot write the LED report to /dev/hidraw0"},
                      NoAccessCase{{"watch", "--timeout", "60"},
                                   hid::OpenRefusal::Other,
                                   "cannot read the board's reports from /dev/hidraw0"},
                      // Without the rights to the node, the line says what grants them.
                      NoAccessCase{{"leds", "1"},
                                   hid::OpenRefusal::AccessDenied,
                                   board::accessDeniedText("/dev/hidraw0")},
                      NoAccessCase{{"watch", "--timeout", "60"},
                                   hid::OpenRefusal::AccessDenied,
                                   board::accessDeniedText("/dev/hidraw0")}));

struct PickCase {
    std::vector<std::string> arguments;
    int status;
    std::string error;     // part of the one error line; empty: no error
    std::string ledsPath;  // the one board that got an LED report; empty: none
};

class PickingABoard : public CtlSessionTest, public ::testing::WithParamInterface<PickCase> {};

// Two boards share a serial number, and two more differ only in characters that the window's
// narrow-text rule would both turn into '?', which dorlit-ctl keeps apart. A --serial that more
// than one board has picks none of them; --path picks exactly one.
TEST_P(PickingABoard, NeverPicksOneOfSeveralMatches) {
    const std::map<std::string, std::u16string> boards = {{"/dev/hidraw0", u"A-1"},
                                                          {"/dev/hidraw2", u"A-1"},
                                                          {"/dev/hidraw4", u"B\u4e2d"},
                                                          {"/dev/hidraw6", u"B\u4e8c"}};
    std::map<std::string, hid::sim::SimulatedBackend::DeviceId> ids;
    for (const auto& [path, serial] : boards) {
        ids[path] = sim.plug(boardAt(path, serial));
    }
    EXPECT_EQ(run(GetParam().arguments), GetParam().status);
    if (GetParam().error.empty()) {
        EXPECT_EQ(err.text(), "");
    } else {
        expectOneErrorLine(GetParam().error);
    }
    for (const auto& [path, id] : ids) {
        EXPECT_EQ(sim.writtenReports(id).size(), path == GetParam().ledsPath ? 1U : 0U) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PickingABoard,
    ::testing::Values(
        PickCase{{"leds", "1", "--serial", "A-1"},
                 ctl::kUsageError,
                 "more than one board has serial number 'A-1' (/dev/hidraw0, /dev/hidraw2); "
                 "pick one with --path",
                 ""},
        PickCase{{"leds", "1", "--serial", "B\xe4\xb8\xad"}, ctl::kSuccess, "", "/dev/hidraw4"},
        PickCase{{"leds", "1", "--serial", "B?"},
                 ctl::kNoBoard,
                 "no Dorlit board (" + board::usbId() + ") with serial number 'B?' is attached",
                 ""},
        PickCase{{"strings", "--serial", "A-1"}, ctl::kUsageError, "more than one board", ""},
        PickCase{{"watch", "--serial", "A-1", "--timeout", "60"},
                 ctl::kUsageError,
                 "more than one board",
                 ""},
        PickCase{{"leds", "5", "--path", "/dev/hidraw2"}, ctl::kSuccess, "", "/dev/hidraw2"},
        PickCase{{"leds", "5", "--path", "/dev/hidraw9"},
                 ctl::kNoBoard,
                 "no Dorlit board (" + board::usbId() + ") is attached at '/dev/hidraw9'",
                 ""},
        // list picks nothing: it shows every board that matches.
        PickCase{{"list", "--serial", "A-1"}, ctl::kSuccess, "", ""}));

// The simulated system, with the board unplugged just as one kind of string request reaches it.
class UnplugAtStringRequest : public hid::HidBackend {
public:
    UnplugAtStringRequest(const hid::sim::SimulatedBackend& sim,
                          hid::sim::SimulatedBackend::DeviceId id, hid::StringRequest at)
        : sim_(sim.sharedHandle()), id_(id), at_(at) {}

    bool servicesPresent() const override { return sim_->servicesPresent(); }
    std::vector<hid::ListedDevice> listDevices() override { return sim_->listDevices(); }
    using hid::HidBackend::open;
    std::unique_ptr<hid::HidChannel> open(const hid::ListedDevice& device, hid::OpenMode mode,
                                          hid::OpenRefusal& refusal) override {
        auto channel = sim_->open(device, mode, refusal);
        if (!channel) {
            return nullptr;
        }
        return std::make_unique<Channel>(*this, std::move(channel));
    }
    std::unique_ptr<hid::Subscription> watchDeviceChanges(
        hid::MainThread& mainThread, std::function<void()> broadcast) override {
        return sim_->watchDeviceChanges(mainThread, std::move(broadcast));
    }

private:
    class Channel : public hid::HidChannel {
    public:
        Channel(UnplugAtStringRequest& owner, std::unique_ptr<hid::HidChannel> inner)
            : owner_(owner), inner_(std::move(inner)) {}
        bool readAttributes(hid::DeviceAttributes& out) override {
            return inner_->readAttributes(out);
        }
        bool readCaps(hid::DeviceCaps& out) override { return inner_->readCaps(out); }
        hid::ReadResult readReport(std::span<std::uint8_t> buffer,
                                   std::chrono::milliseconds slice) override {
            return inner_->readReport(buffer, slice);
        }
        void wake() override { inner_->wake(); }
        bool writeReport(std::span<const std::uint8_t> report, std::uint32_t& written) override {
            return inner_->writeReport(report, written);
        }
        hid::StringStatus readString(hid::StringRequest request,
                                     std::span<char16_t> buffer) override {
            if (request.kind == owner_.at_.kind && request.index == owner_.at_.index) {
                owner_.sim_->unplug(owner_.id_);
            }
            return inner_->readString(request, buffer);
        }

    private:
        UnplugAtStringRequest& owner_;
        std::unique_ptr<hid::HidChannel> inner_;
    };

    std::shared_ptr<hid::sim::SimulatedBackend> sim_;
    hid::sim::SimulatedBackend::DeviceId id_;
    hid::StringRequest at_;
};

struct VanishCase {
    std::vector<std::string> arguments;
    hid::StringRequest unplugAt;
};

class BoardGoneDuringStrings : public CtlSessionTest,
                               public ::testing::WithParamInterface<VanishCase> {};

// A board unplugged before its strings are all read answers with empty text, which must not
// pass for the board's strings.
TEST_P(BoardGoneDuringStrings, IsAnIoError) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    ctl::CtlSession onVanishing(
        std::make_shared<UnplugAtStringRequest>(sim, id, GetParam().unplugAt), loop, io());
    EXPECT_EQ(runOn(onVanishing, GetParam().arguments), ctl::kIoError);
    EXPECT_EQ(out.text(), "");
    expectOneErrorLine("the board at /dev/hidraw0 was unplugged while its strings were read");
    EXPECT_EQ(sim.openChannelCount(id), 0);
}

constexpr hid::StringRequest kManufacturer{hid::StringKind::Manufacturer, 0};
constexpr hid::StringRequest kInterface{hid::StringKind::Indexed, board::kInterfaceStringIndex};

INSTANTIATE_TEST_SUITE_P(Table, BoardGoneDuringStrings,
                         ::testing::Values(VanishCase{{"strings"}, kManufacturer},
                                           VanishCase{{"--json", "strings"}, kInterface},
                                           VanishCase{{"strings", "--raw"}, kManufacturer},
                                           VanishCase{{"strings", "--raw"}, kInterface}));

struct OutputFailureCase {
    std::vector<std::string> arguments;
    int linesAccepted;  // before every write fails; watch gets one report after them
    std::errc error;
    int status;
    std::string errorLine;  // empty: nothing on stderr
};

std::string cannotWrite(std::errc error) {
    return "cannot write standard output: " + std::make_error_code(error).message();
}

class FailedOutput : public CtlSessionTest,
                     public ::testing::WithParamInterface<OutputFailureCase> {};

// Output that does not reach its reader (a full disk, a closed pipe) is an I/O error with one
// line, whatever the command; watch ends at the first failed line, and quietly on a closed pipe,
// whose reader has seen what it wanted.
TEST_P(FailedOutput, IsReportedOnce) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    out.failAfter(GetParam().linesAccepted, GetParam().error);
    if (GetParam().linesAccepted > 0) {
        board = std::thread([&] {
            ASSERT_TRUE(out.waitFor("watching"));
            ASSERT_TRUE(readingBegun());
            sim.sendInputReport(id, {0x00, 0x01});
        });
    }
    EXPECT_EQ(run(GetParam().arguments), GetParam().status);
    if (GetParam().errorLine.empty()) {
        EXPECT_EQ(err.text(), "");
    } else {
        expectOneErrorLine(GetParam().errorLine);
    }
    EXPECT_EQ(sim.openChannelCount(id), 0);
}

// watch runs with --count 1 --timeout 60: a watch that did not end at the failure would end by
// the timeout with its own status.
const std::vector<std::string> kWatch = {"watch", "--count", "1", "--timeout", "60"};

INSTANTIATE_TEST_SUITE_P(
    Table, FailedOutput,
    ::testing::Values(OutputFailureCase{{"--version"},
                                        0,
                                        std::errc::no_space_on_device,
                                        ctl::kIoError,
                                        cannotWrite(std::errc::no_space_on_device)},
                      OutputFailureCase{{"--help"},
                                        0,
                                        std::errc::broken_pipe,
                                        ctl::kIoError,
                                        cannotWrite(std::errc::broken_pipe)},
                      OutputFailureCase{{"list"},
                                        0,
                                        std::errc::no_space_on_device,
                                        ctl::kIoError,
                                        cannotWrite(std::errc::no_space_on_device)},
                      OutputFailureCase{{"--json", "strings"},
                                        0,
                                        std::errc::no_space_on_device,
                                        ctl::kIoError,
                                        cannotWrite(std::errc::no_space_on_device)},
                      OutputFailureCase{{"strings"},
                                        0,
                                        std::errc::broken_pipe,
                                        ctl::kIoError,
                                        cannotWrite(std::errc::broken_pipe)},
                      OutputFailureCase{{"leds", "1"},
                                        0,
                                        std::errc::broken_pipe,
                                        ctl::kIoError,
                                        cannotWrite(std::errc::broken_pipe)},
                      // A command that failed already keeps its status and its one line.
                      OutputFailureCase{{"--json", "list", "--serial", "Z-9"},
                                        0,
                                        std::errc::no_space_on_device,
                                        ctl::kNoBoard,
                                        "no Dorlit board"},
                      OutputFailureCase{kWatch, 0, std::errc::no_space_on_device, ctl::kIoError,
                                        cannotWrite(std::errc::no_space_on_device)},
                      OutputFailureCase{kWatch, 0, std::errc::broken_pipe, ctl::kSuccess, ""},
                      // The watching line and the state at the start, then a report's line.
                      OutputFailureCase{kWatch, 2, std::errc::no_space_on_device, ctl::kIoError,
                                        cannotWrite(std::errc::no_space_on_device)},
                      OutputFailureCase{kWatch, 2, std::errc::broken_pipe, ctl::kSuccess, ""}));

// A line that names its own board replaces the command line's choice rather than adding to it.
TEST_F(CtlSessionTest, ScriptLinesPickTheCommandLinesBoardUnlessTheyNameOne) {
    const auto first = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    const auto second = sim.plug(boardAt("/dev/hidraw2", u"B-2"));
    script.write("leds 1\nleds 2 --serial A-1\n");
    script.end();
    const int status = run({"--path", "/dev/hidraw2", "script"});
    EXPECT_EQ(status, ctl::kSuccess) << err.text();
    EXPECT_EQ(sim.writtenReports(second), (std::vector<Bytes>{{0x00, 0x01}}));
    EXPECT_EQ(sim.writtenReports(first), (std::vector<Bytes>{{0x00, 0x02}}));
}

struct ScriptOutputCase {
    std::string lines;
    std::errc error;
    std::vector<Bytes> reports;  // what reached the board before the script ended
};

class ScriptOutputFails : public CtlSessionTest,
                          public ::testing::WithParamInterface<ScriptOutputCase> {};

// A script whose output is gone ends with the I/O status and one line, whichever of its
// commands met the failure: a closed pipe ends a watch quietly only on its own, since a script
// that stops there has not run the rest of its lines.
TEST_P(ScriptOutputFails, EndsTheScriptAsAnIoError) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    out.failAfter(0, GetParam().error);
    script.write(GetParam().lines);
    script.end();
    EXPECT_EQ(run({"script"}), ctl::kIoError);
    EXPECT_EQ(sim.writtenReports(id), GetParam().reports);
    expectOneErrorLine(cannotWrite(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptOutputFails,
    ::testing::Values(
        ScriptOutputCase{"leds 1\nleds 2\n", std::errc::no_space_on_device, {{0x00, 0x01}}},
        ScriptOutputCase{"leds 1\nleds 2\n", std::errc::broken_pipe, {{0x00, 0x01}}},
        ScriptOutputCase{"watch --timeout 60\nleds 2\n", std::errc::broken_pipe, {}}));

TEST_F(CtlSessionTest, ScriptRunsEachLineAndMarksItsEnd) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    script.write("# a comment\n\nleds 0x03\nblink\nlist\n");
    script.end();
    const int status = run({"--json", "script"});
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

struct ScriptLineCase {
    std::string name;
    std::string line;
    int status;          // of the line, and so of the script
    std::string output;  // what the line writes
    std::string error;   // a part of the one error line; empty: none
};

class ScriptLines : public CtlSessionTest, public ::testing::WithParamInterface<ScriptLineCase> {};

// Quoted words reach the command whole; a line that cannot be split, or is longer than any
// command line, is refused as a usage error of its own and the script goes on.
TEST_P(ScriptLines, AreSplitAsAShellSplitsThem) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    // From a thread of its own: a long line does not fit the pipe's buffer.
    std::thread writer([&] {
        script.write(GetParam().line + "\nleds 0x05\n");
        script.end();
    });
    const int status = run({"script"});
    writer.join();
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(out.text(), GetParam().output + "# exit " + std::to_string(GetParam().status) +
                              "\n/dev/hidraw0: LEDs 0x05 (on: P1.16 P1.18)\n# exit 0\n");
    EXPECT_EQ(sim.writtenReports(id).back(), (Bytes{0x00, 0x05}));
    if (GetParam().error.empty()) {
        EXPECT_EQ(err.text(), "");
    } else {
        expectOneErrorLine(GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptLines,
    ::testing::Values(
        ScriptLineCase{"DoubleQuotes", "descriptor --hex \"c0 c0\"", ctl::kDescriptorErrors,
                       "Items (2 bytes):\n  0     C0               End Collection\n"
                       "  1     C0               End Collection\n\nerror at byte 0: End "
                       "Collection with no Collection open: hosts refuse the descriptor\nerror "
                       "at byte 1: End Collection with no Collection open: hosts refuse the "
                       "descriptor\n",
                       ""},
        ScriptLineCase{"SingleQuotesAndAComment", "leds '0x03' # P1.16 and P1.17", ctl::kSuccess,
                       "/dev/hidraw0: LEDs 0x03 (on: P1.16 P1.17)\n", ""},
        ScriptLineCase{"QuoteLeftOpen", "descriptor --hex \"05 01", ctl::kUsageError, "",
                       "a double quote is not closed: descriptor --hex \"05 01"},
        ScriptLineCase{
            "LongerThanAnyCommandLine", "leds " + std::string(70000, '1'), ctl::kUsageError, "",
            "script line longer than 65536 bytes: leds " + std::string(75, '1') + "..."}),
    [](const ::testing::TestParamInfo<ScriptLineCase>& param) { return param.param.name; });

struct DescriptorCase {
    std::string name;
    std::vector<std::string> arguments;
    int status;
    std::string outPart;  // a part of the output; empty: no output
    std::string errPart;  // the one error line; empty: none
};

class DescriptorSources : public CtlSessionTest,
                          public ::testing::WithParamInterface<DescriptorCase> {
protected:
    void SetUp() override {
        sim.plug(boardAt("/dev/hidraw0", u"A-1"));
        // Another HID device: a keyboard-like vendor device with its own descriptor.
        auto other = boardAt("/dev/hidraw1", u"K-1");
        other.attributes.ProductID = 0x9999;
        other.reportDescriptor = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07,
                                  0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
                                  0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0xC0};
        sim.plug(other);
        auto silent = boardAt("/dev/hidraw2", u"S-1");
        silent.attributes.ProductID = 0x9998;
        silent.reportDescriptor.clear();  // the system gives none
        sim.plug(silent);
    }
};

// The board by default, any device by --path, bytes from --hex; exits as linters do.
TEST_P(DescriptorSources, ShowsTheDescriptorOrSaysWhyNot) {
    const DescriptorCase& c = GetParam();
    EXPECT_EQ(run(c.arguments), c.status);
    if (c.outPart.empty()) {
        EXPECT_EQ(out.text(), "");
    } else {
        EXPECT_NE(out.text().find(c.outPart), std::string::npos) << out.text();
    }
    if (c.errPart.empty()) {
        EXPECT_EQ(err.text(), "");
    } else {
        expectOneErrorLine(c.errPart);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DescriptorSources,
    ::testing::Values(
        DescriptorCase{"Board", {"descriptor"}, ctl::kSuccess, "Output report, 1 byte:", ""},
        DescriptorCase{"BoardAsJson",
                       {"--json", "descriptor"},
                       ctl::kSuccess,
                       R"({"rebuilt":false,"reports":[{"kind":"input","id":0,"bits":8,)",
                       ""},
        DescriptorCase{"AnyDeviceByPath",
                       {"descriptor", "--path", "/dev/hidraw1"},
                       ctl::kSuccess,
                       "Control Left .. GUI Right [Keyboard]",
                       ""},
        DescriptorCase{"NoDeviceAtPath",
                       {"descriptor", "--path", "/dev/hidraw9"},
                       ctl::kDescriptorNotRead,
                       "",
                       "no HID device at '/dev/hidraw9'"},
        DescriptorCase{"SystemGivesNone",
                       {"descriptor", "--path", "/dev/hidraw2"},
                       ctl::kDescriptorNotRead,
                       "",
                       "cannot read the report descriptor of /dev/hidraw2"},
        DescriptorCase{"NoBoardWithSerial",
                       {"descriptor", "--serial", "Z-9"},
                       ctl::kDescriptorNotRead,
                       "",
                       "no Dorlit board"},
        DescriptorCase{"HexWithoutErrors",
                       {"descriptor", "--hex", "05 01"},
                       ctl::kSuccess,
                       "No problems found.",
                       ""},
        DescriptorCase{"HexWithAnError",
                       {"descriptor", "--hex", "15 00 25 FF 75 08 95 01 09 01 81 02"},
                       ctl::kDescriptorErrors,
                       "error at byte 2: Logical Minimum 0 above Logical Maximum -1",
                       ""},
        DescriptorCase{"HexNotHex",
                       {"descriptor", "--hex", "05 0g"},
                       ctl::kDescriptorNotRead,
                       "",
                       "--hex: line 1: not a hex byte: \"0g\""},
        DescriptorCase{"FileMissing",
                       {"descriptor", "--file", "/nonexistent/descriptor.h"},
                       ctl::kDescriptorNotRead,
                       "",
                       "/nonexistent/descriptor.h cannot open"}),
    [](const ::testing::TestParamInfo<DescriptorCase>& param) { return param.param.name; });

TEST_F(CtlSessionTest, DescriptorFromAFirmwareSource) {
    const std::string path = ::testing::TempDir() + "descriptor-source.h";
    {
        std::ofstream file(path);
        file << "static const uint8_t report[] = {\n  0x06, 0x00, 0xFF, // vendor page\n"
                "  0x09, 0x01, 0xA1, 0x01, 0xC0,\n};\n";
    }
    EXPECT_EQ(run({"descriptor", "--file", path}), ctl::kDescriptorNotRead);
    expectOneErrorLine(path + ": line 1: not a hex byte: \"static\"");

    {
        std::ofstream file(path);
        file << "{\n  0x06, 0x00, 0xFF, // vendor page\n  0x09, 0x01, 0xA1, 0x01, 0xC0,\n};\n";
    }
    EXPECT_EQ(run({"descriptor", "--file", path}), ctl::kSuccess);
    EXPECT_NE(out.text().find("  0     06 00 FF         Usage Page (Vendor-defined 0xFF00)\n"),
              std::string::npos)
        << out.text();
    std::remove(path.c_str());
}

}  // namespace
