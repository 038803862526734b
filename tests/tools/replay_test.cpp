/*
 * Checks the path from command line options and a recording file to the times at which a replay
 * sends its reports. parseBoardOptions turns arguments into options or an error text, loadReplay
 * turns a file into a device identity and its input reports or throws a BoardError, and
 * scheduleRound turns recorded times and a ReplayTiming into one round of play or an error text.
 * The three are tested apart, mainly with tables of cases whose expected error is a part of the
 * message. Recorded times stay as they are in the file until scheduleRound shifts and scales them.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "board/dorlit_board.h"
#include "tools/virtual_board/board_error.h"
#include "tools/virtual_board/board_options.h"
#include "tools/virtual_board/replay_file.h"
#include "tools/virtual_board/replay_schedule.h"

namespace {

using vboard::Microseconds;

// Lets the tables give times in milliseconds while the code under test counts microseconds:
// ms(2500) is 2'500'000.
constexpr Microseconds ms(long long count) {
    return Microseconds(count * 1000);
}

// One schedule that has to succeed. The lists indices and at run in parallel: the report
// times[indices[i]] is played at at[i], counted from the start of the round. The length is kept
// apart because a round can last longer than its last report.
struct Schedule {
    const char* what;
    std::vector<Microseconds> times;
    vboard::ReplayTiming timing;
    std::vector<std::size_t> indices;  // the reports played, in order
    std::vector<Microseconds> at;
    Microseconds length;
};

// Names the case in gtest's output, which would otherwise show the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const Schedule& schedule) {
    return out << schedule.what;
}

vboard::ReplayTiming timing(double speed, bool skipPauses = false,
                            std::optional<Microseconds> start = std::nullopt,
                            std::optional<Microseconds> stop = std::nullopt, bool loop = false) {
    // The struct is filled by position and has loop in third place, while this helper takes it
    // last. Two bools that trade places would still compile, so keep this order in step with the
    // fields of ReplayTiming.
    return {speed, skipPauses, loop, start, stop};
}

// The latest time a recording holds: the options' bound on --start and --stop.
constexpr Microseconds kBillionSeconds = std::chrono::seconds(1'000'000'000);

class ReplaySchedules : public ::testing::TestWithParam<Schedule> {};

TEST_P(ReplaySchedules, SendEachReportOnItsPlayedTime) {
    const auto result = vboard::scheduleRound(GetParam().times, GetParam().timing);
    // Ends the test if scheduleRound gave an error text, which is shown then. The std::get in the
    // message runs only in that case.
    ASSERT_TRUE(std::holds_alternative<vboard::ReplayRound>(result))
        << std::get<std::string>(result);
    const auto& round = std::get<vboard::ReplayRound>(result);
    std::vector<std::size_t> indices;
    std::vector<Microseconds> at;
    // Splits the reports into two lists, so that a failure prints the whole order and all the
    // times instead of stopping at the first difference.
    for (const auto& report : round.reports) {
        indices.push_back(report.index);
        at.push_back(report.at);
    }
    EXPECT_EQ(indices, GetParam().indices);
    EXPECT_EQ(at, GetParam().at);
    EXPECT_EQ(round.length, GetParam().length);
}

// Without a start, the first report plays at 0: 5000 and 6000 ms become 0 and 1000. With a start,
// time counts from there, so a report at 2000 with start 0 waits 2000 ms. Speed applies before
// pauses are cut: at speed 4 the gaps 3000 and 5000 become 750 and 1250, and the second is cut to
// 1000, giving 750 and 1750. A billion seconds at speed 0.01 is 10^11 seconds, or 10^20
// nanoseconds, more than a signed 64-bit count holds, so the time stops at kLatestPlayTime.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplaySchedules,
    ::testing::Values(
        Schedule{"as recorded",
                 {ms(0), ms(1000), ms(2500)},
                 timing(1),
                 {0, 1, 2},
                 {ms(0), ms(1000), ms(2500)},
                 ms(2500)},
        Schedule{"the first report at once",
                 {ms(5000), ms(6000)},
                 timing(1),
                 {0, 1},
                 {ms(0), ms(1000)},
                 ms(1000)},
        Schedule{"twice as fast",
                 {ms(0), ms(1000), ms(2500)},
                 timing(2),
                 {0, 1, 2},
                 {ms(0), ms(500), ms(1250)},
                 ms(1250)},
        Schedule{"a third of the speed, to the microsecond",
                 {ms(0), Microseconds(1)},
                 timing(1.0 / 3),
                 {0, 1},
                 {ms(0), Microseconds(3)},
                 Microseconds(3)},
        Schedule{"long pauses cut to a second",
                 {ms(0), ms(500), ms(10500), ms(11000)},
                 timing(1, true),
                 {0, 1, 2, 3},
                 {ms(0), ms(500), ms(1500), ms(2000)},
                 ms(2000)},
        Schedule{"pauses cut after the speed",
                 {ms(0), ms(3000), ms(8000)},
                 timing(4, true),
                 {0, 1, 2},
                 {ms(0), ms(750), ms(1750)},
                 ms(1750)},
        Schedule{"from start to stop, both included",
                 {ms(0), ms(1000), ms(2000), ms(3000)},
                 timing(1, false, ms(1000), ms(2000)),
                 {1, 2},
                 {ms(0), ms(1000)},
                 ms(1000)},
        Schedule{"a start before the first waits for it",
                 {ms(2000), ms(3000)},
                 timing(1, false, ms(0)),
                 {0, 1},
                 {ms(2000), ms(3000)},
                 ms(3000)},
        Schedule{"a stop after the last makes the round longer",
                 {ms(0), ms(1000)},
                 timing(1, false, std::nullopt, ms(4000), true),
                 {0, 1},
                 {ms(0), ms(1000)},
                 ms(4000)},
        Schedule{"no reports, no --start: nothing to play", {}, timing(1), {}, {}, ms(0)},
        // Played times saturate where the session's nanosecond clock could not add them.
        Schedule{"a billion-second gap at the slowest speed saturates",
                 {ms(0), kBillionSeconds, kBillionSeconds + ms(1)},
                 timing(0.01),
                 {0, 1, 2},
                 {ms(0), vboard::kLatestPlayTime, vboard::kLatestPlayTime},
                 vboard::kLatestPlayTime},
        Schedule{"a billion-second gap at the fastest speed",
                 {ms(0), kBillionSeconds},
                 timing(1000),
                 {0, 1},
                 {ms(0), Microseconds(1'000'000'000'000)},
                 Microseconds(1'000'000'000'000)},
        Schedule{"a speed below what the options take saturates too",
                 {ms(0), ms(1000)},
                 timing(1e-12, false, std::nullopt, ms(5000)),
                 {0, 1},
                 {ms(0), vboard::kLatestPlayTime},
                 vboard::kLatestPlayTime}));

// One schedule that has to be refused, with the inputs of Schedule but an error text in place of
// the expected times.
struct BadSchedule {
    const char* what;
    std::vector<Microseconds> times;
    vboard::ReplayTiming timing;
    std::string error;  // a part of it
};

std::ostream& operator<<(std::ostream& out, const BadSchedule& schedule) {
    return out << schedule.what;
}

class BadSchedules : public ::testing::TestWithParam<BadSchedule> {};

TEST_P(BadSchedules, AreRefused) {
    const auto result = vboard::scheduleRound(GetParam().times, GetParam().timing);
    // Has to be an ASSERT, because std::get below throws if the result is a round after all.
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_NE(std::get<std::string>(result).find(GetParam().error), std::string::npos)
        << std::get<std::string>(result);
}

// A loop needs a round that takes time. A single report at 700 ms plays at 0, so its round has
// length 0 and would repeat without the clock moving on; a round without reports has the same
// trouble. Without the loop, an empty recording is accepted, as the table above shows. The times
// in the first message are the options' values in seconds with six decimals.
INSTANTIATE_TEST_SUITE_P(
    Table, BadSchedules,
    ::testing::Values(BadSchedule{"stop before start",
                                  {ms(0)},
                                  timing(1, false, ms(2000), ms(1000)),
                                  "--stop 1.000000 comes before --start 2.000000"},
                      BadSchedule{"nothing between start and stop",
                                  {ms(0), ms(5000)},
                                  timing(1, false, ms(1000), ms(2000)),
                                  "no input report between"},
                      BadSchedule{"a loop over no time",
                                  {ms(700)},
                                  timing(1, false, std::nullopt, std::nullopt, true),
                                  "--loop needs"},
                      BadSchedule{"a loop over no reports",
                                  {},
                                  timing(1, false, std::nullopt, std::nullopt, true),
                                  "--loop needs"}));

// Arguments as the program gets them, without its own name in front.
struct ReplayArguments {
    std::vector<std::string> arguments;
    std::string error;  // empty: accepted
};

class ReplayOptions : public ::testing::TestWithParam<ReplayArguments> {};

TEST_P(ReplayOptions, AreCheckedBeforeAnythingIsMade) {
    std::string error;
    const auto options = vboard::parseBoardOptions(GetParam().arguments, error);
    // An empty error marks a row that has to be accepted. For the others, both the missing options
    // and the reason are checked, so a row cannot pass by being refused for another mistake.
    if (GetParam().error.empty()) {
        EXPECT_TRUE(options.has_value()) << error;
    } else {
        EXPECT_FALSE(options.has_value());
        EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    }
}

// The speed limits are tried from both sides: 0.01 and 1000 pass, 0.009 and 1001 do not. "nan"
// needs its own row because comparisons with it are false, so a test for "below the minimum" alone
// would let it through. Times may have leading zeros but no sign, no bare dot at the end and at
// most six decimals, so 1.0000001, finer than a microsecond, is refused. Giving an option twice is
// an error and not a silent choice of one of the values.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplayOptions,
    ::testing::Values(
        ReplayArguments{{"--replay", "a.rec", "--speed", "0.5", "--skip-pauses", "--loop",
                         "--start", "1.25", "--stop", "000010", "--device", "1"},
                        ""},
        ReplayArguments{{"--speed", "2"}, "apply to --replay"},
        ReplayArguments{{"--loop"}, "apply to --replay"},
        ReplayArguments{{"--replay", "a.rec", "--speed", "0"}, "is not a number above 0"},
        ReplayArguments{{"--replay", "a.rec", "--speed", "nan"}, "is not a number above 0"},
        ReplayArguments{{"--replay", "a.rec", "--speed", "1001"}, "at most 1000"},
        ReplayArguments{{"--replay", "a.rec", "--speed", "1e-12"}, "at least 0.01"},
        ReplayArguments{{"--replay", "a.rec", "--speed", "0.009"}, "at least 0.01"},
        ReplayArguments{{"--replay", "a.rec", "--speed", "0.01"}, ""},
        ReplayArguments{{"--replay", "a.rec", "--speed", "1000"}, ""},
        ReplayArguments{{"--replay", "a.rec", "--speed", "2", "--speed", "3"},
                        "--speed given twice"},
        ReplayArguments{{"--serial", "A-1", "--serial", "B-2"}, "--serial given twice"},
        ReplayArguments{{"--lines=yes"}, "--lines takes no value"},
        ReplayArguments{{"--lines", "--bogus"}, "unknown option --bogus"},
        ReplayArguments{{"--replay", "a.rec", "--start", "-1"}, "is not a number of seconds"},
        ReplayArguments{{"--replay", "a.rec", "--stop", "1.0000001"}, "is not a number of seconds"},
        ReplayArguments{{"--replay", "a.rec", "--start", "1."}, "is not a number of seconds"},
        ReplayArguments{{"--replay", "a.rec", "--device", "64"}, "from 0 to 63"},
        ReplayArguments{{"--replay"}, "needs a value"}));

// In both calls the mistake stands before --help or --version, so the parser may not give up at
// the first bad argument. Someone who asks for help gets it even with a broken command line.
TEST(BoardOptions, HelpAndVersionWinOverMistakes) {
    std::string error;
    const auto help = vboard::parseBoardOptions({"--bogus", "--help"}, error);
    ASSERT_TRUE(help.has_value()) << error;
    EXPECT_TRUE(help->showHelp);
    const auto version = vboard::parseBoardOptions({"--speed", "0", "--version"}, error);
    ASSERT_TRUE(version.has_value()) << error;
    EXPECT_TRUE(version->showVersion);
}

// Checks the values themselves, where the table above checks only whether they are accepted. gtest
// registers the table's suite as Table/ReplayOptions, so this plain test of the same name does not
// clash with it.
TEST(ReplayOptions, KeepWhatWasAskedFor) {
    std::string error;
    const auto options = vboard::parseBoardOptions(
        {"--replay", "a.rec", "--speed", "2.5", "--start", "1.25", "--stop", "000010"}, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->replayFile, "a.rec");
    // An exact comparison is fine here, because 2.5 has an exact binary form.
    EXPECT_EQ(options->replayTiming.speed, 2.5);
    // The options hold an optional time, and an empty one compares unequal to a value, so a lost
    // --start fails here without being dereferenced. "1.25" is 1250 ms, and "000010" is 10 seconds
    // and not 10 of a smaller unit.
    EXPECT_EQ(options->replayTiming.start, ms(1250));
    EXPECT_EQ(options->replayTiming.stop, ms(10000));
}

std::string fixture(const char* name) {
    return std::string(ZEPHAN_RECORDINGS_DIR) + "/" + name;
}

TEST(ReplayFile, MakesTheRecordedDevice) {
    // No device number is given, which is accepted because the file holds a single device.
    const vboard::ReplaySource source =
        vboard::loadReplay(fixture("plain.rec"), std::nullopt, vboard::TransportKind::Gadget);
    EXPECT_EQ(source.identity.vendorId, board::kVendorId);
    EXPECT_EQ(source.identity.productId, board::kProductId);
    EXPECT_EQ(source.identity.reportDescriptor, board::reportDescriptor());
    EXPECT_EQ(source.identity.manufacturer, "Tolvane");
    EXPECT_EQ(source.identity.serialNumber, "DORLIT-0001");
    EXPECT_EQ(source.identity.name, "Tolvane Dorlit Evaluation Board");
    // The descriptor has no report IDs, so the length below is the one data byte with no ID byte
    // added.
    EXPECT_FALSE(source.identity.numberedReports);
    EXPECT_EQ(source.identity.reportLength, 1);
    EXPECT_EQ(source.bus, 3);
    // Counts the input reports alone: the same file also holds an output report, which must not
    // end up among those to be played.
    EXPECT_EQ(source.inputReports.size(), 3u);
}

// Device numbers count from 0, so 1 is the second device of the file.
TEST(ReplayFile, PicksTheAskedDeviceOfSeveral) {
    const vboard::ReplaySource mouse =
        vboard::loadReplay(fixture("two-devices.rec"), 1, vboard::TransportKind::Uhid);
    EXPECT_EQ(mouse.identity.name, "Some Mouse");
    EXPECT_EQ(mouse.identity.vendorId, 0x046d);
    ASSERT_EQ(mouse.inputReports.size(), 1u);
    // The time is still the one in the file. Moving the first report to the start of the round is
    // left to scheduleRound.
    EXPECT_EQ(mouse.inputReports[0].time, ms(500));
}

// One recording that loadReplay has to refuse, taken from a file that exists, from a path that
// cannot be read, or from the text in content.
struct BadReplay {
    const char* what;
    std::string file;  // a fixture, an absolute path, or empty for `content` in a file
    std::string content;
    std::optional<unsigned> device;
    int status;         // the program's: 2 for a refused recording, 1 for a system failure
    std::string error;  // a part of it
};

std::ostream& operator<<(std::ostream& out, const BadReplay& bad) {
    return out << bad.what;
}

// The status main() gives each kind of failure.
int statusOf(const vboard::BoardError& error) {
    // The cast to a pointer gives null for another kind of error instead of throwing, so a
    // BoardError that is not a ReplayRefused counts as a system failure, status 1.
    return dynamic_cast<const vboard::ReplayRefused*>(&error) != nullptr ? 2 : 1;
}

class BadReplays : public ::testing::TestWithParam<BadReplay> {};

// Every recording is checked whole before any device is made; a refusal names the line.
TEST_P(BadReplays, AreRefusedWithAClearMessage) {
    const BadReplay& bad = GetParam();
    // The test for an empty name comes first, so that file[0] is read only when there is a
    // character. An empty path is filled in just below.
    std::string path =
        bad.file.empty() || bad.file[0] == '/' ? bad.file : fixture(bad.file.c_str());
    if (bad.file.empty()) {
        // One file per process: CTest runs the cases side by side.
        path = ::testing::TempDir() + "bad-replay-" + std::to_string(::getpid()) + ".rec";
        // The temporary stream is closed at the end of this statement, so loadReplay finds the
        // whole text on disk.
        std::ofstream(path, std::ios::binary) << bad.content;
    }
    try {
        vboard::loadReplay(path, bad.device, vboard::TransportKind::Uhid);
        // Reached only if loadReplay accepted the recording. The failure is not fatal, so the test
        // still goes on to remove its file.
        ADD_FAILURE() << "no error";
    } catch (const vboard::BoardError& error) {
        // These checks are EXPECT because an ASSERT would return from the test at once and leave
        // the temporary file behind.
        EXPECT_EQ(statusOf(error), bad.status) << error.what();
        EXPECT_NE(std::string(error.what()).find(bad.error), std::string::npos) << error.what();
    }
    if (bad.file.empty()) {
        std::remove(path.c_str());
    }
}

const std::string kBoard =
    "R: 25 06 00 ff 09 01 a1 01 15 00 26 ff 00 75 08 95 01 09 02 81 02 09 03 91 02 c0\n";
// Input report 1 of 63 data bytes, output report 2 of 7: numbered reports.
const std::string kNumbered =
    "R: 26 06 00 ff 09 01 a1 01 85 01 75 08 95 3f 09 01 81 02 85 02 95 07 09 01 91 02 c0\n";

INSTANTIATE_TEST_SUITE_P(
    Table, BadReplays,
    ::testing::Values(
        BadReplay{"several devices, none picked", "two-devices.rec", "", std::nullopt, 2,
                  "pick one with --device N"},
        BadReplay{"no such device", "two-devices.rec", "", 2, 2, "holds 2 device(s): no device 2"},
        BadReplay{"no such file", "/nonexistent/a.rec", "", std::nullopt, 1,
                  "cannot read the recording"},
        BadReplay{"a folder", "/", "", std::nullopt, 1, "cannot read the recording"},
        BadReplay{"an output report of no bytes", "",
                  kBoard + "E: 0.000000 1 01\n# O: 0.100000 0\n", std::nullopt, 2,
                  "line 3: an output report of no bytes"},
        BadReplay{"an output report longer than the descriptor's", "",
                  kBoard + "# O: 0.100000 6 00 01 02 03 04 05\nE: 0.200000 1 01\n", std::nullopt, 2,
                  "line 2: output report of 5 data bytes, longer than the 1"},
        BadReplay{"a numbered input report with ID 0", "", kNumbered + "E: 0.000000 2 00 01\n",
                  std::nullopt, 2, "line 2: input report 0, an ID the descriptor does not define"},
        BadReplay{"a numbered input report of its ID byte alone", "",
                  kNumbered + "E: 0.000000 1 01\n", std::nullopt, 2,
                  "line 2: input report 1 of its ID byte alone"},
        BadReplay{"an input report with an ID byte where reports are not numbered", "",
                  kBoard + "E: 0.000000 2 00 01\n", std::nullopt, 2,
                  "line 2: input report of 2 bytes, over the limit of 1"}));

}  // namespace
