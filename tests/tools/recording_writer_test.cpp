/*
 * Checks the text that the recording writer produces, and that output reports can be added to a
 * recording file afterwards. The format functions return strings, which are compared either with
 * the exact expected text or by passing them through the reader and comparing the result with the
 * header that went in. The OutputAppender tests do the same with a real file: they write a header
 * and an event, open the file for appending, and read it back. Appending depends on the header's
 * clock origin, because a sent report comes with a system clock time and is stored as its distance
 * from that origin.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "board/dorlit_board.h"
#include "tools/recording/output_appender.h"
#include "tools/recording/recording_reader.h"
#include "tools/recording/recording_writer.h"

namespace {

using recording::Microseconds;
using Bytes = std::vector<std::uint8_t>;

// A header with its text fields and IDs filled in, so formatHeader has something to write on each
// of its lines. Tests that need odd texts change their own copy.
recording::DeviceHeader boardHeader() {
    recording::DeviceHeader header;
    header.reportDescriptor = board::reportDescriptor();
    header.name = "Tolvane Dorlit Evaluation Board";
    header.physicalPath = "usb-dummy_hcd.0-1/input0";
    header.bus = 3;
    header.vendorId = board::kVendorId;
    header.productId = board::kProductId;
    header.manufacturer = "Tolvane";
    header.product = "Dorlit Evaluation Board";
    header.serialNumber = "DORLIT-0001";
    return header;
}

// Reads text that has to be good. An error fails the test and shows the text that caused it, then
// gives an empty Recording, so callers check the device count with ASSERT before indexing.
// Warnings are not looked at here.
recording::Recording read(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> warnings;
    auto result = recording::readRecording(in, warnings, recording::OutputReports::Keep);
    if (const auto* error = std::get_if<recording::ReadError>(&result)) {
        ADD_FAILURE() << error->text() << "\n" << text;
        return {};
    }
    return std::get<recording::Recording>(std::move(result));
}

TEST(RecordingWriter, WritesThePlainForm) {
    const std::string notes[] = {"recorded by a test"};
    // The note comes first, then the origin as seconds with six decimals: 1'765'834'800'000'123
    // microseconds become 1765834800.000123, zeros kept. The reader refuses times with fewer
    // decimals, so this padding matters.
    EXPECT_EQ(recording::formatHeader(boardHeader(), Microseconds(1'765'834'800'000'123), notes),
              "# recorded by a test\n"
              "# T: 1765834800.000123\n"
              "R: 25 06 00 ff 09 01 a1 01 15 00 26 ff 00 75 08 95 01 09 02 81 02 09 03 91 02 c0\n"
              "N: Tolvane Dorlit Evaluation Board\n"
              "P: usb-dummy_hcd.0-1/input0\n"
              "I: 3 04cc 1235\n"
              "# S: manufacturer Tolvane\n"
              "# S: product Dorlit Evaluation Board\n"
              "# S: serial DORLIT-0001\n");
    EXPECT_EQ(recording::formatInput(Microseconds(1'000'002), Bytes{0x01}), "E: 1.000002 1 01\n");
    // Shows that times are plain seconds beyond a minute (61.500000, not 1:01.5), that the length
    // counts the leading 00, and that hex is written in lower case.
    EXPECT_EQ(recording::formatOutput(Microseconds(61'500'000), Bytes{0x00, 0xA5}),
              "# O: 61.500000 2 00 a5\n");
    EXPECT_EQ(recording::formatDeviceIndex(2), "D: 2\n");
}

// What the writer writes, the reader reads back as it was, device strings with line breaks
// and control characters included (as plain text, each on its own line still).
TEST(RecordingWriter, RoundTripsThroughTheReader) {
    recording::DeviceHeader header = boardHeader();
    // If the line break were written as it is, the rest of the name would become a line of its
    // own, "R: 1 00", and be read as a second descriptor, which the reader refuses.
    header.name = "Evil\nR: 1 00";
    // The CR at the end is the hard part: written raw, it would stand right before the line feed
    // and be cut off as part of a CR LF line end. As '?' it leaves a visible trace.
    header.serialNumber = "A\x1b[2J\r";
    const std::string text = recording::formatHeader(header, std::nullopt) +
                             recording::formatInput(Microseconds(0), Bytes{0x01}) +
                             recording::formatOutput(Microseconds(250), Bytes{0x00, 0x04}) +
                             recording::formatInput(Microseconds(3'000'000), Bytes{0x00});
    const recording::Recording back = read(text);
    ASSERT_EQ(back.devices.size(), 1u);
    const auto& device = back.devices[0];
    EXPECT_EQ(device.header.name, "Evil?R: 1 00");
    EXPECT_EQ(device.header.serialNumber, "A?[2J?");
    EXPECT_EQ(device.header.reportDescriptor, board::reportDescriptor());
    EXPECT_EQ(device.header.manufacturer, "Tolvane");
    ASSERT_EQ(device.inputReports.size(), 2u);
    EXPECT_EQ(device.inputReports[1].time, Microseconds(3'000'000));
    const auto last = device.inputReports[1].bytes;
    // The bytes are copied into a vector so that they can be compared with one.
    EXPECT_EQ(Bytes(last.begin(), last.end()), Bytes{0x00});
    ASSERT_EQ(device.outputReports.size(), 1u);
    EXPECT_EQ(device.outputReports[0].time, Microseconds(250));
}

// A device's texts come back whole: any script, as UTF-8, and the trailing blanks that
// firmware often pads its strings with.
TEST(RecordingWriter, KeepsTextsWhole) {
    recording::DeviceHeader header = boardHeader();
    // Bytes such as 83 lie above 7F and belong to longer UTF-8 characters, so they must not be
    // taken one by one for control characters. A blank follows the last escape here and in the
    // product below: a hex escape takes in as many hex digits as follow it, so a letter like 'B'
    // right after it would be swallowed.
    header.name = "Tolvane \xE3\x83\x89\xE3\x83\xAB\xE3\x83\xAA\xE3\x83\x83\xE3\x83\x88  ";
    header.physicalPath = "usb-0000:00:14.0-1/input0 ";
    header.manufacturer = "Tolvane\t ";
    header.product = "\xF0\x9F\x98\x80 Board   ";
    // The leading blanks have to survive too, so the reader may take only the single blank after
    // the word "serial" as the separator.
    header.serialNumber = "  A-1 ";
    // The header already ends its last line, so this adds an empty line with a CR LF end, which
    // the reader has to accept.
    const recording::Recording back = read(recording::formatHeader(header, std::nullopt) + "\r\n");
    ASSERT_EQ(back.devices.size(), 1u);
    const recording::DeviceHeader& again = back.devices[0].header;
    EXPECT_EQ(again.name, header.name);
    EXPECT_EQ(again.physicalPath, header.physicalPath);
    EXPECT_EQ(again.manufacturer, "Tolvane? ");  // a tab is a control character
    EXPECT_EQ(again.product, header.product);
    EXPECT_EQ(again.serialNumber, header.serialNumber);
}

// Gives each test its own path in the temporary folder. The name holds the process ID and the
// test's name, so tests running side by side do not share a file. SetUp does not create the file,
// which the missing-file test relies on.
class OutputAppenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("recording-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".rec");
    }
    // std::filesystem::remove returns false for a path that does not exist and does not throw, so
    // this also suits tests that made no file.
    void TearDown() override { std::filesystem::remove(path_); }

    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the test opens it again.
    void writeFile(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string readFile() {
        std::stringstream text;
        text << std::ifstream(path_, std::ios::binary).rdbuf();
        return text.str();
    }

    std::filesystem::path path_;
};

// leds and script add what they send on the clock of the recording being made.
TEST_F(OutputAppenderTest, AppendsOnTheRecordingsClock) {
    const Microseconds origin(1'765'834'800'000'000);
    writeFile(recording::formatHeader(boardHeader(), origin) +
              recording::formatInput(Microseconds(0), Bytes{0x01}));
    std::string error;
    auto appender = recording::OutputAppender::open(path_.string(), error);
    ASSERT_NE(appender, nullptr) << error;
    // 1.5 seconds after the origin on the system clock, so the report has to be stored with the
    // time 1.500000 and not with the full clock value.
    const std::chrono::system_clock::time_point sent(origin + Microseconds(1'500'000));
    ASSERT_TRUE(appender->append(sent, Bytes{0x00, 0x04}));
    // Destroys the appender before the file is read back, so that the check does not depend on
    // when it writes out what it was given.
    appender.reset();

    const recording::Recording back = read(readFile());
    ASSERT_EQ(back.devices.size(), 1u);
    ASSERT_EQ(back.devices[0].outputReports.size(), 1u);
    EXPECT_EQ(back.devices[0].outputReports[0].time, Microseconds(1'500'000));
    const auto appended = back.devices[0].outputReports[0].bytes;
    EXPECT_EQ(Bytes(appended.begin(), appended.end()), (Bytes{0x00, 0x04}));
    EXPECT_EQ(back.devices[0].inputReports.size(), 1u);
}

// The "# T:" line at the end comes after an event, and there it does not count as a clock origin.
// The last check makes sure that the refused file got no output line.
TEST_F(OutputAppenderTest, RefusesAFileWithoutAClockOrigin) {
    // A recording of another tool: no origin to put our times on.
    writeFile(recording::formatHeader(boardHeader(), std::nullopt) +
              recording::formatInput(Microseconds(0), Bytes{0x01}) + "# T: 1.000000\n");
    std::string error;
    EXPECT_EQ(recording::OutputAppender::open(path_.string(), error), nullptr);
    EXPECT_NE(error.find("has no clock origin"), std::string::npos) << error;
    EXPECT_EQ(readFile().find("# O:"), std::string::npos);
}

TEST_F(OutputAppenderTest, RefusesAMissingFile) {
    std::string error;
    EXPECT_EQ(recording::OutputAppender::open(path_.string(), error), nullptr);
    EXPECT_NE(error.find("cannot read the recording"), std::string::npos) << error;
    // Opening a file for appending usually creates it, so a wrong path could leave a stray file
    // behind. The refusal must leave nothing there.
    EXPECT_FALSE(std::filesystem::exists(path_));
}

}  // namespace
