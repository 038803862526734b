/*
 * Runs record, and leds and script with --record, against a simulated HID system and checks the
 * text file they leave behind. The command runs on the test thread, while a second thread plays
 * the device: it waits until the header is written, then until the command reads, and then sends
 * reports or unplugs. The two threads meet through the file or the shared output stream and
 * through the main loop that readingBegun posts to. That order matters, because a report sent
 * before reading begins is lost and the requested count would not be reached. Where no report is
 * needed, record gets a short timeout or is expected to refuse, and no second thread runs.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/tools/ctl_session_fixture.h"
#include "tools/recording/output_appender.h"

namespace {

using namespace ctl_test;
using namespace std::chrono_literals;

// The number after R: is the descriptor's length in decimal: 25 bytes follow it here. The line end
// is part of the constant, so tests can append the next line directly.
const std::string kBoardHeader =
    "R: 25 06 00 ff 09 01 a1 01 15 00 26 ff 00 75 08 95 01 09 02 81 02 09 03 91 02 c0\n";

// Input report 1 of 63 data bytes, numbered.
const std::vector<std::uint8_t> kNumberedDescriptor = {
    0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x3f,
    0x09, 0x01, 0x81, 0x02, 0x85, 0x02, 0x95, 0x07, 0x09, 0x01, 0x91, 0x02, 0xc0};

// A table row's test name ("Case/1") as part of a file name.
std::string fileNamePart(std::string name) {
    // A slash left in the name would be read as a directory separator, and the file would land in
    // a directory that does not exist: "StandsInForTheBoards/1" becomes "StandsInForTheBoards-1".
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

// record, and leds and script adding to a recording, on the simulated system. The session's
// clock stands still, so every time in a line is the same.
class CtlRecordTest : public CtlSessionTest {
protected:
    // Only makes a name and creates nothing, which the refusal tests rely on when they check that
    // no file exists. The clock count and the test's name keep tests that run at the same time
    // apart.
    CtlRecordTest()
        : file_(std::filesystem::temp_directory_path() /
                ("ctl-record-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                 fileNamePart(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 ".rec")) {}
    // Removing a file that does not exist is no error, so this also suits the tests that leave
    // none.
    ~CtlRecordTest() override { std::filesystem::remove(file_); }

    std::string file() const { return file_.string(); }
    // A file that does not exist yet reads as empty text, so fileHas may start polling before the
    // command has created it. Binary mode keeps line ends as written on each platform.
    std::string fileText() const {
        std::stringstream text;
        text << std::ifstream(file_, std::ios::binary).rdbuf();
        return text.str();
    }
    // Replaces what the file held. The temporary stream is flushed and closed at the end of the
    // statement, so a command run next sees the whole text.
    void writeFile(const std::string& text) const {
        std::ofstream(file_, std::ios::binary) << text;
    }
    // Waits (generously, only against hangs) until the file holds `part`.
    bool fileHas(const std::string& part) const {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Reads the whole file anew on each round, since the command appends to it meanwhile.
        while (fileText().find(part) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    static hid::sim::DeviceProfile namedBoard() {
        auto profile = boardAt("/dev/hidraw0", u"A-1");
        // These become the N: and P: lines and the bus number 3 that starts the I: line. A plain
        // boardAt profile leaves them out, and record then makes the name from the USB strings and
        // leaves P: empty.
        profile.systemNames =
            hid::SystemNames{"Tolvane Dorlit Evaluation Board", "usb-dummy_hcd.0-1/input0", 3};
        return profile;
    }

    // Not a board: a device with numbered reports at /dev/hidraw7.
    static hid::sim::DeviceProfile otherDevice() {
        hid::sim::DeviceProfile other;
        other.attributes = {0x1209, 0x0001, 0x0100};
        // Lengths count the report ID byte: 63 data bytes (0x3f in the descriptor) make 64 for
        // input, and 7 make 8 for output.
        other.caps = {64, 8, 0};
        other.path = "/dev/hidraw7";
        other.reportDescriptor = kNumberedDescriptor;
        return other;
    }

private:
    std::filesystem::path file_;
};

TEST_F(CtlRecordTest, WritesTheHeaderThenEachReportAsItArrives) {
    const auto id = sim.plug(namedBoard());
    board = std::thread([&] {
        // The serial number is the last header line, so once it is there the reports' lines can
        // only come after a complete header.
        ASSERT_TRUE(fileHas("# S: serial A-1\n"));
        ASSERT_TRUE(readingBegun());
        sim.sendInputReport(id, {0x00, 0x01});
        sim.sendInputReport(id, {0x00, 0x00});
    });
    EXPECT_EQ(run({"record", file(), "--count", "2"}), ctl::kSuccess) << err.text();
    // The fixed time 2026-01-02 03:04:05.678 UTC is 1767323045.678 s after the epoch, and events
    // count from there, hence 0.000000. An E: line gives the length and then the bytes. The
    // board's reports are not numbered, so the leading 0x00 is dropped: {0x00, 0x01} becomes "1
    // 01".
    EXPECT_EQ(fileText(),
              "# dorlit-ctl record of /dev/hidraw0\n"
              "# T: 1767323045.678000\n" +
                  kBoardHeader +
                  "N: Tolvane Dorlit Evaluation Board\n"
                  "P: usb-dummy_hcd.0-1/input0\n"
                  "I: 3 04cc 1235\n"
                  "# S: manufacturer Tolvane\n"
                  "# S: product Dorlit Evaluation Board\n"
                  "# S: serial A-1\n"
                  "E: 0.000000 1 01\n"
                  "E: 0.000000 1 00\n");
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(sim.openChannelCount(id), 0);
}

// The USB strings go into the file whole, as UTF-8, whatever the window's narrow text would make
// of them.
TEST_F(CtlRecordTest, KeepsTheDevicesStringsWhole) {
    auto profile = namedBoard();
    // U+1F600 is a surrogate pair in UTF-16 and must come out as the four bytes F0 9F 98 80. The
    // space at the end must survive too.
    profile.product = u"\u30C9\u30EB\u30EA\u30C3\u30C8 \U0001F600 ";
    const auto id = sim.plug(profile);
    board = std::thread([&] {
        ASSERT_TRUE(fileHas("# S: serial A-1\n"));
        ASSERT_TRUE(readingBegun());
        sim.sendInputReport(id, {0x00, 0x01});
    });
    EXPECT_EQ(run({"record", file(), "--count", "1"}), ctl::kSuccess) << err.text();
    EXPECT_NE(fileText().find("# S: product \xE3\x83\x89\xE3\x83\xAB\xE3\x83\xAA\xE3\x83\x83"
                              "\xE3\x83\x88 \xF0\x9F\x98\x80 \n"),
              std::string::npos)
        << fileText();
}

// Another program (leds --record) adds its line at the end while record writes; record's next
// line must not overwrite it.
TEST_F(CtlRecordTest, KeepsLinesAddedByOthersMeanwhile) {
    const auto id = sim.plug(namedBoard());
    board = std::thread([&] {
        ASSERT_TRUE(fileHas("# S: serial A-1\n"));
        std::string error;
        auto appender = recording::OutputAppender::open(file(), error);
        ASSERT_NE(appender, nullptr) << error;
        // Added before the report is sent, which fixes the order of the two lines checked below.
        // The appender stays open while record writes its own line.
        ASSERT_TRUE(appender->append(fixedTime(), Bytes{0x00, 0x04}));
        ASSERT_TRUE(readingBegun());
        sim.sendInputReport(id, {0x00, 0x01});
    });
    EXPECT_EQ(run({"record", file(), "--count", "1"}), ctl::kSuccess) << err.text();
    EXPECT_TRUE(fileText().ends_with("# S: serial A-1\n# O: 0.000000 2 00 04\nE: 0.000000 1 01\n"))
        << fileText();
}

TEST_F(CtlRecordTest, GoesToStandardOutputWithoutAFile) {
    const auto id = sim.plug(namedBoard());
    board = std::thread([&] {
        // Without a file to poll, the thread watches the captured output instead.
        ASSERT_TRUE(out.waitFor("I: 3 04cc 1235\n"));
        ASSERT_TRUE(readingBegun());
        sim.sendInputReport(id, {0x00, 0x80});
    });
    // A file name of "-" means standard output.
    EXPECT_EQ(run({"record", "-", "--count", "1"}), ctl::kSuccess) << err.text();
    EXPECT_NE(out.text().find("I: 3 04cc 1235\n"), std::string::npos);
    EXPECT_TRUE(out.text().ends_with("E: 0.000000 1 80\n")) << out.text();
}

// Where the system gives no raw descriptor (Windows: none, or one rebuilt from its parsed form,
// whose items differ from the firmware's), the board's published one stands in, and the file
// says so; the name is made from the strings as Linux makes it.
struct BoardWithoutRawDescriptor {
    const char* what;
    Bytes systemDescriptor;
    bool rebuilt;
};

// googletest prints a row through this operator in its messages. It has to stand in the namespace
// of the type to be found.
std::ostream& operator<<(std::ostream& out, const BoardWithoutRawDescriptor& board) {
    return out << board.what;
}

class PublishedDescriptor : public CtlRecordTest,
                            public ::testing::WithParamInterface<BoardWithoutRawDescriptor> {};

TEST_P(PublishedDescriptor, StandsInForTheBoards) {
    auto profile = boardAt("/dev/hidraw0", u"A-1");
    profile.reportDescriptor = GetParam().systemDescriptor;
    profile.reportDescriptorRebuilt = GetParam().rebuilt;
    sim.plug(profile);
    // Without --count the timeout is the normal end, so the header can be checked without sending
    // a report.
    EXPECT_EQ(run({"record", file(), "--timeout", "0.05"}), ctl::kSuccess) << err.text();
    const std::string text = fileText();
    EXPECT_NE(text.find("# The report descriptor is the Dorlit board's published one"),
              std::string::npos)
        << text;
    // Tells the published descriptor from the system's: the rebuilt one has 8 bytes more (35 00 45
    // 00 55 00 65 00), so copying it would give "R: 33" instead of "R: 25".
    EXPECT_NE(text.find(kBoardHeader + "N: Tolvane Dorlit Evaluation Board\nP: \nI: 3 04cc 1235\n"),
              std::string::npos)
        << text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PublishedDescriptor,
    ::testing::Values(BoardWithoutRawDescriptor{"none", {}, false},
                      // As Windows rebuilds the board's: with physical range and unit items.
                      BoardWithoutRawDescriptor{
                          "rebuilt",
                          {0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01, 0x15, 0x00, 0x26, 0xff,
                           0x00, 0x35, 0x00, 0x45, 0x00, 0x55, 0x00, 0x65, 0x00, 0x75, 0x08,
                           0x95, 0x01, 0x09, 0x02, 0x81, 0x02, 0x09, 0x03, 0x91, 0x02, 0xc0},
                          true}));

// Of another device a rebuilt descriptor is all there is: it is written, and the file says so.
TEST_F(CtlRecordTest, WritesAnotherDevicesRebuiltDescriptorAndSaysSo) {
    auto other = otherDevice();
    other.reportDescriptorRebuilt = true;
    sim.plug(other);
    EXPECT_EQ(run({"record", file(), "--path", "/dev/hidraw7", "--timeout", "0.05"}), ctl::kSuccess)
        << err.text();
    const std::string text = fileText();
    EXPECT_NE(text.find("# The report descriptor is rebuilt from the parsed form"),
              std::string::npos)
        << text;
    // The leading line end ties the match to the start of a line, and 26 is the length of
    // kNumberedDescriptor, which is written unchanged.
    EXPECT_NE(text.find("\nR: 26 06 00 ff 09 01 a1 01 85 01"), std::string::npos) << text;
}

// --path records any HID device; numbered reports keep their ID byte, as hidraw gives them.
TEST_F(CtlRecordTest, RecordsAnyDeviceAtAPath) {
    auto other = otherDevice();
    other.systemNames = hid::SystemNames{"Some Gadget", "usb-1/input0", 3};
    const auto id = sim.plug(other);
    board = std::thread([&] {
        // otherDevice sets no serial number to wait for, so the thread waits for the line with the
        // vendor and product IDs.
        ASSERT_TRUE(fileHas("I: 3 1209 0001\n"));
        ASSERT_TRUE(readingBegun());
        sim.sendInputReport(id, {0x01, 0xAA, 0x55});
    });
    EXPECT_EQ(run({"record", file(), "--path", "/dev/hidraw7", "--count", "1"}), ctl::kSuccess)
        << err.text();
    // The ID byte 01 counts towards the length, giving 3. The length is that of the report
    // received, not the 64 bytes the device declares as its longest.
    EXPECT_TRUE(fileText().ends_with("E: 0.000000 3 01 aa 55\n")) << fileText();
}

struct Refusal {
    const char* what;
    std::vector<std::string> arguments;  // FILE is added
    int status;
    // Must directly follow "dorlit-ctl: " in the error line; the line may go on after it.
    std::string error;
};

std::ostream& operator<<(std::ostream& out, const Refusal& refusal) {
    return out << refusal.what;
}

class RecordRefusals : public CtlRecordTest, public ::testing::WithParamInterface<Refusal> {};

// A device that cannot be recorded leaves no file behind.
TEST_P(RecordRefusals, LeaveNoFile) {
    auto other = boardAt("/dev/hidraw7", u"X");
    // With another product ID the device is no Dorlit board, so the published descriptor cannot
    // stand in for the one cleared below.
    other.attributes.ProductID = 0x9999;
    other.reportDescriptor.clear();  // as on Windows, where only the board's is known
    sim.plug(other);
    auto unreadable = boardAt("/dev/hidraw8", u"U-1");
    // Still a board by its IDs and with a descriptor, so record gets as far as opening it for
    // reports before it fails.
    unreadable.opensReadWrite = false;
    sim.plug(unreadable);
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.push_back(file());
    EXPECT_EQ(run(arguments), GetParam().status);
    expectOneErrorLine(GetParam().error);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordRefusals,
    ::testing::Values(Refusal{"nothing at the path",
                              {"record", "--path", "/dev/hidraw9"},
                              ctl::kNoBoard,
                              "no HID device is attached at '/dev/hidraw9'"},
                      Refusal{"no board with the serial",
                              {"record", "--serial", "Z-9"},
                              ctl::kNoBoard,
                              "no Dorlit board"},
                      Refusal{"another device without a descriptor",
                              {"record", "--path", "/dev/hidraw7"},
                              ctl::kIoError,
                              "this system gives no report descriptor of /dev/hidraw7"},
                      Refusal{"a board that cannot be read",
                              {"record", "--path", "/dev/hidraw8"},
                              ctl::kIoError,
                              "cannot read the reports of /dev/hidraw8"}));

TEST_F(CtlRecordTest, AnUnplugEndsTheRecordingAsAValidFile) {
    const auto id = sim.plug(namedBoard());
    board = std::thread([&] {
        ASSERT_TRUE(fileHas("# S: serial A-1\n"));
        ASSERT_TRUE(readingBegun());
        sim.sendInputReport(id, {0x00, 0x01});
        // Unplugging waits until the report is in the file; otherwise the device could be gone
        // before its report was recorded.
        ASSERT_TRUE(fileHas("E: 0.000000 1 01\n"));
        sim.unplug(id);
    });
    // With neither --count nor --timeout, the unplug is what ends the command. The status is a
    // failure even though the file stays usable.
    EXPECT_EQ(run({"record", file()}), ctl::kIoError);
    expectOneErrorLine("the device at /dev/hidraw0 was unplugged: the recording ends there");
    EXPECT_TRUE(fileText().ends_with("E: 0.000000 1 01\n"));
}

TEST_F(CtlRecordTest, TimeoutBeforeCountHasTheWatchTimeoutStatus) {
    sim.plug(namedBoard());
    // A timeout fails only where a count was asked for and not reached; the second run asks for
    // none and succeeds, on the file the first one left.
    EXPECT_EQ(run({"record", file(), "--count", "1", "--timeout", "0.1"}), ctl::kWatchTimeout);
    EXPECT_EQ(run({"record", file(), "--timeout", "0.1"}), ctl::kSuccess);
}

// The recording's clock started 1.5 s before the session's fixed time.
const std::string kRecordingStart = "# T: 1767323044.178000\n" + kBoardHeader;

TEST_F(CtlRecordTest, LedsAddTheReportSentToARecording) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    writeFile(kRecordingStart);
    EXPECT_EQ(run({"leds", "0x05", "--record", file()}), ctl::kSuccess) << err.text();
    EXPECT_EQ(sim.writtenReports(id), (std::vector<Bytes>{{0x00, 0x05}}));
    // The offset is 1767323045.678 - 1767323044.178 = 1.5 s. Unlike an E: line of this board, an
    // O: line keeps the report ID 0x00, so the length is 2.
    EXPECT_EQ(fileText(), kRecordingStart + "# O: 1.500000 2 00 05\n");
}

TEST_F(CtlRecordTest, LedsSendNothingWhereTheRecordingCannotTakeIt) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    // Without the "# T:" line there is no origin to count a time from. The recording is checked
    // before the board is written to, so neither the board nor the file changes.
    writeFile(kBoardHeader);  // no clock
    EXPECT_EQ(run({"leds", "1", "--record", file()}), ctl::kIoError);
    expectOneErrorLine(file() + " has no clock origin");
    EXPECT_EQ(sim.writtenReports(id), std::vector<Bytes>{});
    EXPECT_EQ(fileText(), kBoardHeader);
}

TEST_F(CtlRecordTest, ScriptAddsWhatItsLinesSend) {
    const auto id = sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    writeFile(kRecordingStart);
    // Written before the command runs, which works because these few bytes fit the pipe's buffer.
    // Closing the writing end afterwards is what lets the script finish.
    script.write("leds 1\nlist\nleds P1.23=on\n");
    script.end();
    EXPECT_EQ(run({"script", "--record", file()}), ctl::kSuccess) << err.text();
    // Each leds line sets the whole byte: P1.23 is bit 7, so the second report is 0x80 and not
    // 0x81. The list between them sends no report and so adds no line.
    EXPECT_EQ(sim.writtenReports(id), (std::vector<Bytes>{{0x00, 0x01}, {0x00, 0x80}}));
    EXPECT_EQ(fileText(), kRecordingStart + "# O: 1.500000 2 00 01\n# O: 1.500000 2 00 80\n");
    // The next command of the session adds nothing.
    EXPECT_EQ(run({"leds", "2"}), ctl::kSuccess);
    // Both commands use the same session object, so a recording left open by script would show up
    // here as a third line.
    EXPECT_EQ(fileText(), kRecordingStart + "# O: 1.500000 2 00 01\n# O: 1.500000 2 00 80\n");
}

}  // namespace
