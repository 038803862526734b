/*
 * Checks how recorded HID reports are read, from texts built in the tests and from fixture files
 * in ZEPHAN_RECORDINGS_DIR. Both ways end in recording::readRecording, which takes a stream and
 * gives a variant: a Recording with its devices, or a ReadError with a line number and a message.
 * readText hands that variant on, so a test can look for success or for failure, while readFixture
 * unpacks it and turns an error or a warning into a test failure. Many texts start with one of two
 * descriptor lines, without report IDs or with them, because the lengths and first bytes a report
 * may have follow from the descriptor.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "board/dorlit_board.h"
#include "tools/recording/recording_reader.h"

namespace {

using recording::Microseconds;
using Bytes = std::vector<std::uint8_t>;

// Copies the bytes into a vector because std::span has no operator==, so EXPECT_EQ could not
// compare the report with the expected bytes directly.
Bytes bytesOf(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

const std::string kBoardDescriptor =
    "R: 25 06 00 ff 09 01 a1 01 15 00 26 ff 00 75 08 95 01 09 02 81 02 09 03 91 02 c0\n";
// Input report 1 of 63 data bytes, output report 2 of 7: numbered reports.
const std::string kNumberedDescriptor =
    "R: 26 06 00 ff 09 01 a1 01 85 01 75 08 95 3f 09 01 81 02 85 02 95 07 09 01 91 02 c0\n";

// " 00" `count` times: the bytes of a report of that length.
std::string zeroBytes(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        // The blank comes first, so the result can be joined straight to a length or to another
        // byte: zeroBytes(2) after "64 01" gives "64 01 00 00".
        bytes += " 00";
    }
    return bytes;
}

// Gives the variant back unopened, so the same helper serves tests that expect a Recording and
// tests that expect a ReadError. A test that cares about warnings passes its own vector; with null
// they go to a local one and are dropped.
std::variant<recording::Recording, recording::ReadError> readText(
    const std::string& text, std::vector<std::string>* warnings = nullptr) {
    std::istringstream in(text);
    std::vector<std::string> ignored;
    return recording::readRecording(in, warnings != nullptr ? *warnings : ignored,
                                    recording::OutputReports::Keep);
}

// Reads a fixture that has to be good: a file that does not open, a ReadError or a warning each
// fail the calling test. The checks here are EXPECT and ADD_FAILURE because gtest's ASSERT macros
// return without a value and so do not compile in a function that returns one.
recording::Recording readFixture(const std::string& name) {
    // Binary mode keeps the line ends as they are in the file, so the reader and not the stream
    // library deals with a CR LF.
    std::ifstream in(std::string(ZEPHAN_RECORDINGS_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::string> warnings;
    auto result = recording::readRecording(in, warnings, recording::OutputReports::Keep);
    if (const auto* error = std::get_if<recording::ReadError>(&result)) {
        ADD_FAILURE() << name << ": " << error->text();
        // The test is already marked failed but goes on with an empty Recording, so callers have
        // to check the number of devices with ASSERT before they index into it.
        return {};
    }
    // gtest evaluates the streamed message only when the check fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(warnings.empty()) << name << ": " << warnings.front();
    return std::get<recording::Recording>(std::move(result));
}

// The parameter is the name of a fixture file, which readFixture looks up in the recordings
// folder.
class OtherToolsStyles : public ::testing::TestWithParam<const char*> {};

// Every style reads to the board's header and the same three events, in order.
TEST_P(OtherToolsStyles, ReadToTheSameEvents) {
    const recording::Recording read = readFixture(GetParam());
    // Has to be an ASSERT: front() on an empty vector is undefined, and readFixture returns no
    // devices after an error.
    ASSERT_FALSE(read.devices.empty());
    const recording::RecordedDevice& device = read.devices.front();
    EXPECT_EQ(device.header.reportDescriptor, board::reportDescriptor());
    EXPECT_EQ(device.header.name, "Tolvane Dorlit Evaluation Board");
    EXPECT_EQ(device.header.physicalPath, "usb-dummy_hcd.0-1/input0");
    EXPECT_EQ(device.header.bus, 3);
    EXPECT_EQ(device.header.vendorId, board::kVendorId);
    EXPECT_EQ(device.header.productId, board::kProductId);
    // Stops the test on a wrong count, since the loop below indexes three reports.
    ASSERT_EQ(device.inputReports.size(), 3u);
    // Times are whole microseconds, so 1'000'002 is the event written as 1.000002. Its last digit
    // shows that the fraction is read as six digits and is not rounded on the way.
    const std::pair<Microseconds, Bytes> expected[] = {{Microseconds(0), {0x01}},
                                                       {Microseconds(1'000'002), {0x00}},
                                                       {Microseconds(2'500'000), {0x01}}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(device.inputReports[i].time, expected[i].first) << i;
        EXPECT_EQ(bytesOf(device.inputReports[i].bytes), expected[i].second) << i;
    }
}

// Only the first device of a file is compared, so two-devices.rec can be in this list: its first
// device has to hold the same three events, and the second has a test of its own below.
INSTANTIATE_TEST_SUITE_P(Fixtures, OtherToolsStyles,
                         ::testing::Values("plain.rec", "padded-seconds.rec", "trailing-blanks.rec",
                                           "decode-comments.rec", "two-devices.rec"));

// Covers what stands in comment lines: the clock origin, the USB strings and the output reports.
// The origin is in microseconds, 1'765'834'800 seconds times a million, while the output report's
// time of 400'000 counts from the start of the recording, 0.4 seconds in.
TEST(RecordingReader, TakesOurCommentLines) {
    const recording::Recording read = readFixture("plain.rec");
    ASSERT_EQ(read.devices.size(), 1u);
    EXPECT_EQ(read.clockOrigin, Microseconds(1'765'834'800'000'000));
    const recording::DeviceHeader& header = read.devices[0].header;
    EXPECT_EQ(header.manufacturer, "Tolvane");
    EXPECT_EQ(header.product, "Dorlit Evaluation Board");
    EXPECT_EQ(header.serialNumber, "DORLIT-0001");
    ASSERT_EQ(read.devices[0].outputReports.size(), 1u);
    EXPECT_EQ(read.devices[0].outputReports[0].time, Microseconds(400'000));
    // The output report keeps its leading 00, the ID byte of a device without numbered reports, so
    // one data byte reads back as two bytes.
    EXPECT_EQ(bytesOf(read.devices[0].outputReports[0].bytes), (Bytes{0x00, 0x04}));
}

// The second device must have its own name, IDs and report list. If its event had gone to the
// first device, the list here would be empty and the first device would have four reports instead
// of the three expected above.
TEST(RecordingReader, KeepsEachDeviceOfAFileApart) {
    const recording::Recording read = readFixture("two-devices.rec");
    ASSERT_EQ(read.devices.size(), 2u);
    EXPECT_EQ(read.devices[1].header.name, "Some Mouse");
    EXPECT_EQ(read.devices[1].header.vendorId, 0x046d);
    ASSERT_EQ(read.devices[1].inputReports.size(), 1u);
    EXPECT_EQ(read.devices[1].inputReports[0].time, Microseconds(500'000));
}

TEST(RecordingReader, TakesReportsUpToTheDescriptorsLongest) {
    // Numbered: the ID byte is part of what hidraw returns, 1 + 63 bytes.
    const auto read = readText(kNumberedDescriptor + "E: 0.000000 64 01" + zeroBytes(63) + "\n");
    // The std::get in the message runs only if the assertion fails, which is when the variant does
    // hold a ReadError, so it does not throw on the good path.
    ASSERT_TRUE(std::holds_alternative<recording::Recording>(read))
        << std::get<recording::ReadError>(read).text();
    EXPECT_EQ(std::get<recording::Recording>(read).devices[0].inputReports[0].bytes.size(), 64u);
}

// The three bytes EF BB BF stand before the "R:" of the first line. Unless they are dropped, that
// line does not begin with a known kind and the device is left without its descriptor.
TEST(RecordingReader, SkipsAByteOrderMarkAtTheStart) {
    const auto read = readText("\xEF\xBB\xBF" + kBoardDescriptor + "E: 0.000000 1 01\n");
    ASSERT_TRUE(std::holds_alternative<recording::Recording>(read))
        << std::get<recording::ReadError>(read).text();
    EXPECT_EQ(std::get<recording::Recording>(read).devices[0].header.reportDescriptor,
              board::reportDescriptor());
}

// As devices send them: a report may be shorter than its descriptor's, and a numbered one
// carries the ID of a report of its own kind.
TEST(RecordingReader, TakesReportsShorterThanTheirDescriptors) {
    // The input report is ID 01 plus 5 of its 63 data bytes, the output report ID 02 plus 2 of its
    // 7. The lengths in the lines count the ID byte, and so do the sizes checked below, 6 and 3.
    const auto read = readText(kNumberedDescriptor + "E: 0.000000 6 01 01 02 03 04 05\n" +
                               "# O: 0.000000 3 02 00 01\n");
    ASSERT_TRUE(std::holds_alternative<recording::Recording>(read))
        << std::get<recording::ReadError>(read).text();
    const auto& device = std::get<recording::Recording>(read).devices[0];
    EXPECT_EQ(device.inputReports[0].bytes.size(), 6u);
    EXPECT_EQ(device.outputReports[0].bytes.size(), 3u);
}

// Output reports are checked whatever the caller wants, but kept only where it asks.
TEST(RecordingReader, KeepsOutputReportsOnlyWhereAsked) {
    const std::string text = kBoardDescriptor + "E: 0.000000 1 01\n# O: 0.500000 2 00 04\n";
    std::vector<std::string> warnings;
    std::istringstream in(text);
    const auto read = recording::readRecording(in, warnings, recording::OutputReports::Check);
    ASSERT_TRUE(std::holds_alternative<recording::Recording>(read));
    EXPECT_EQ(std::get<recording::Recording>(read).devices[0].inputReports.size(), 1u);
    EXPECT_TRUE(std::get<recording::Recording>(read).devices[0].outputReports.empty());

    // Three bytes are the 00 plus two data bytes, one more than the descriptor allows. The refusal
    // under OutputReports::Check shows that not keeping output reports does not mean skipping
    // their checks.
    std::istringstream bad(kBoardDescriptor + "# O: 0.500000 3 00 04 05\n");
    EXPECT_TRUE(std::holds_alternative<recording::ReadError>(
        recording::readRecording(bad, warnings, recording::OutputReports::Check)));
}

TEST(RecordingReader, WarnsOnceOfLinesOfUnknownKinds) {
    std::vector<std::string> warnings;
    const auto read = readText(kBoardDescriptor + "X: what\nE: 0.000000 1 01\nZ: 2\n", &warnings);
    ASSERT_TRUE(std::holds_alternative<recording::Recording>(read));
    EXPECT_EQ(std::get<recording::Recording>(read).devices[0].inputReports.size(), 1u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "line 2: skipped 2 line(s) of unknown kinds, the first 'X:'");
}

// A CR LF line end is no part of the text; blanks before it are.
TEST(RecordingReader, KeepsTrailingBlanksOfTexts) {
    // Mixes CR LF and plain LF ends in one text. "Board  " has to keep both blanks but lose the
    // CR, so only the line end may be cut, not the white space before it.
    const auto read =
        readText(kBoardDescriptor + "N: Board  \r\nP: usb-1/input0 \n# S: product X \r\n");
    ASSERT_TRUE(std::holds_alternative<recording::Recording>(read))
        << std::get<recording::ReadError>(read).text();
    const auto& header = std::get<recording::Recording>(read).devices[0].header;
    EXPECT_EQ(header.name, "Board  ");
    EXPECT_EQ(header.physicalPath, "usb-1/input0 ");
    EXPECT_EQ(header.product, "X ");
}

TEST(RecordingReader, MakesDeviceTextsPlain) {
    // Each control byte becomes one '?', DEL (7f) included. Of the escape sequence only the 1b
    // byte is replaced, and its printable rest "[2J" stays as text.
    const auto read = readText(kBoardDescriptor + "N: bell\a and \x1b[2J\n# S: serial A\x7f\n");
    ASSERT_TRUE(std::holds_alternative<recording::Recording>(read));
    const auto& header = std::get<recording::Recording>(read).devices[0].header;
    EXPECT_EQ(header.name, "bell? and ?[2J");
    EXPECT_EQ(header.serialNumber, "A?");
}

struct BadFile {
    const char* what;
    std::string text;
    std::size_t line;
    std::string message;  // a part of it
};

// gtest prints a parameter through this operator. Without it, a failing case would be shown as a
// dump of the struct's raw bytes instead of its name.
std::ostream& operator<<(std::ostream& out, const BadFile& bad) {
    return out << bad.what;
}

class BadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFiles, FailWithTheLineNumber) {
    const auto read = readText(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<recording::ReadError>(read));
    const auto& error = std::get<recording::ReadError>(read);
    EXPECT_EQ(error.line, GetParam().line) << error.text();
    // Looks for a part of the message, so a table row pins the words that matter and not the whole
    // sentence.
    EXPECT_NE(error.message.find(GetParam().message), std::string::npos) << error.text();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadFiles,
    ::testing::Values(
        BadFile{"event length disagrees", kBoardDescriptor + "E: 0.000000 1 01 02\n", 2,
                "length 1 of the input report disagrees with its 2 bytes"},
        BadFile{"descriptor length disagrees", "R: 3 06 00\n", 1, "disagrees"},
        BadFile{"no descriptor at all", "N: board\nI: 3 04cc 1235\n", 1,
                "device 0 has no report descriptor"},
        BadFile{"empty file", "", 1, "no report descriptor"},
        BadFile{"event before the descriptor", "N: board\nE: 0.000000 1 01\n" + kBoardDescriptor, 2,
                "before the report descriptor"},
        BadFile{"second device without descriptor",
                kBoardDescriptor + "D: 1\nN: other\nD: 0\nE: 0.000000 1 01\n", 3,
                "device 1 has no report descriptor"},
        BadFile{"non-hex event byte", kBoardDescriptor + "E: 0.000000 1 0g\n", 2,
                "'0g' in the input report is not a two-digit hex byte"},
        BadFile{"one-digit byte", kBoardDescriptor + "E: 0.000000 1 1\n", 2, "two-digit hex"},
        BadFile{"non-hex descriptor byte", "R: 2 c0 zz\n", 1, "not a two-digit hex byte"},
        BadFile{"time goes backwards", kBoardDescriptor + "E: 1.000000 1 01\nE: 0.999999 1 00\n", 3,
                "time 0.999999 goes back from 1.000000"},
        BadFile{"short microseconds", kBoardDescriptor + "E: 0.5 1 01\n", 2, "six digits"},
        BadFile{"time without a dot", kBoardDescriptor + "E: 12 1 01\n", 2, "six digits"},
        BadFile{"descriptor over 4096 bytes", "R: 4097" + zeroBytes(4097) + "\n", 1,
                "report descriptor of 4097 bytes, over the limit of 4096"},
        BadFile{"event over the report size", kBoardDescriptor + "E: 0.000000 2 01 02\n", 2,
                "input report of 2 bytes, over the limit of 1"},
        BadFile{"numbered event over the report size",
                kNumberedDescriptor + "E: 0.000000 65 01" + zeroBytes(64) + "\n", 2,
                "over the limit of 64"},
        BadFile{"event of no bytes", kBoardDescriptor + "E: 0.000000 0\n", 2, "no bytes"},
        BadFile{"descriptor the kernel refuses", "R: 2 c0 c0\n", 1, "kernel would refuse"},
        BadFile{"two descriptors for one device", kBoardDescriptor + kBoardDescriptor, 2,
                "a second report descriptor"},
        BadFile{"not a recording line", kBoardDescriptor + "hello world\n", 2,
                "not a recording line"},
        BadFile{"identity not hex", kBoardDescriptor + "I: 3 0x04cc 1235\n", 2,
                "is not <bus> <vendor> <product>"},
        BadFile{"identity beyond 16 bits", kBoardDescriptor + "I: 3 104cc 1235\n", 2,
                "is not <bus> <vendor> <product>"},
        BadFile{"device index too large", "D: 64\n", 1, "is not from 0 to 63"},
        BadFile{"unknown USB string", kBoardDescriptor + "# S: colour red\n", 2,
                "unknown USB string 'colour'"},
        BadFile{"bad output line", kBoardDescriptor + "# O: 0.000000 2 00\n", 2,
                "output report disagrees"},
        // Every report against its descriptor's report of its ID.
        BadFile{"output report of no bytes", kBoardDescriptor + "# O: 0.000000 0\n", 2,
                "an output report of no bytes"},
        BadFile{"output report of its ID byte alone", kBoardDescriptor + "# O: 0.000000 1 00\n", 2,
                "output report of its ID byte alone"},
        BadFile{"output report longer than the descriptor's",
                kBoardDescriptor + "# O: 0.000000 6 00 01 02 03 04 05\n", 2,
                "output report of 5 data bytes, longer than the 1 the descriptor gives it"},
        BadFile{"output report with an ID where reports are not numbered",
                kBoardDescriptor + "# O: 0.000000 2 01 04\n", 2,
                "output report that starts with 01, where the descriptor numbers no reports"},
        BadFile{"output report before the descriptor", "# O: 0.000000 2 00 04\n" + kBoardDescriptor,
                1, "an output report (# O:) before the report descriptor (R:) of device 0"},
        BadFile{"numbered input report with ID 0", kNumberedDescriptor + "E: 0.000000 2 00 01\n", 2,
                "input report 0, an ID the descriptor does not define for input"},
        BadFile{"numbered input report with an output report's ID",
                kNumberedDescriptor + "E: 0.000000 2 02 01\n", 2,
                "input report 2, an ID the descriptor does not define for input"},
        BadFile{"numbered input report of its ID byte alone",
                kNumberedDescriptor + "E: 0.000000 1 01\n", 2,
                "input report 1 of its ID byte alone"},
        BadFile{"numbered output report longer than its own",
                kNumberedDescriptor + "# O: 0.000000 9 02" + zeroBytes(8) + "\n", 2,
                "output report 2 of 8 data bytes, longer than the 7 the descriptor gives it"},
        BadFile{"numbered output report with an input report's ID",
                kNumberedDescriptor + "# O: 0.000000 2 01 00\n", 2,
                "output report 1, an ID the descriptor does not define for output"},
        BadFile{"line too long", kBoardDescriptor + "N: " + std::string(70000, 'x') + "\n", 2,
                "line longer than 65536 bytes"}));

}  // namespace
