// The virtual board's --descriptor: the file read as dorlit-ctl reads it, refused where the
// kernel would refuse the descriptor or the transport cannot carry its reports.
#include "tools/virtual_board/descriptor_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "board/dorlit_board.h"
#include "tools/virtual_board/board_options.h"

namespace {

using vboard::TransportKind;

// One row of the table. `what` is both the case's title in the test output and free text,
// `content` is written to disk byte for byte, and `transport` matters because the same descriptor
// can be taken on one and refused on another.
struct DescriptorFileCase {
    const char* what;
    std::string content;  // empty: no file at all
    TransportKind transport;
    int status;         // main()'s: 0 taken, 2 refused, 1 not read
    std::string error;  // a part of the line
};

// GoogleTest finds this by argument-dependent lookup and prints the title in place of a dump of
// the struct's bytes.
void PrintTo(const DescriptorFileCase& c, std::ostream* out) {
    *out << c.what;
}

// A vendor collection around `items`.
std::string vendorCollection(const std::string& items) {
    // Gives 14 bytes before `items`: usage page, usage, an application collection, logical range 0
    // to 255 and Report Size 8. With the size fixed at one byte, a case's Report Count is its
    // report length in bytes; `items` must bring that count and the main item.
    return "06 00 ff 09 01 a1 01 15 00 26 ff 00 75 08 " + items + " c0";
}

class DescriptorFiles : public testing::TestWithParam<DescriptorFileCase> {};

TEST_P(DescriptorFiles, AreTakenOrRefusedInOneLine) {
    const DescriptorFileCase& c = GetParam();
    // One file per process: CTest runs the cases side by side.
    const std::string path =
        ::testing::TempDir() + "descriptor-file-" + std::to_string(::getpid()) + ".hex";
    // Cases run in one process share this path, and a process ID can come round again, so a
    // leftover file would give the case without a file something to open.
    std::remove(path.c_str());
    if (!c.content.empty()) {
        // The stream is a temporary, destroyed at the end of this statement, so the content is
        // flushed and closed before it is read back below.
        std::ofstream(path, std::ios::binary) << c.content;
    }
    int status = 0;
    std::string error;
    try {
        // Throws when the file is not taken, which skips the two expectations after it; any
        // exception of another type leaves the body and fails the test.
        const vboard::BoardIdentity identity =
            vboard::withDescriptorFile(vboard::dorlitBoard(), path, c.transport);
        // The file replaces the descriptor, while the rest of the board's identity must come
        // through unchanged.
        EXPECT_EQ(identity.vendorId, board::kVendorId);
        EXPECT_EQ(identity.product, board::kProduct);
    } catch (const vboard::DescriptorRefused& refused) {
        status = 2;
        error = refused.what();
    } catch (const vboard::BoardError& failure) {
        status = 1;
        error = failure.what();
    }
    std::remove(path.c_str());
    EXPECT_EQ(status, c.status) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// Two descriptors appear twice with only the transport changed. 96 d0 07 is Report Count 0x07d0, a
// 2000-byte input report: over the 1024 of a USB endpoint, yet taken on uhid. 96 00 10 is 0x1000,
// a 4096-byte feature report: one more for the ID byte makes 4097, over uhid's 4096, yet taken on
// usbip.
INSTANTIATE_TEST_SUITE_P(
    Table, DescriptorFiles,
    testing::Values(
        DescriptorFileCase{"a firmware source's array",
                           "{0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01,"
                           " 0x75, 0x08, 0x95, 0x01, 0x09, 0x02, 0x81, 0x02, 0xc0};",
                           TransportKind::Uhid, 0, ""},
        DescriptorFileCase{"no such file", "", TransportKind::Uhid, 1, "cannot open"},
        DescriptorFileCase{"not descriptor text", "05 01\nzz\n", TransportKind::Uhid, 2,
                           "line 2: not a hex byte"},
        DescriptorFileCase{"a collection left open", "06 00 ff 09 01 a1 01 75 08 95 01 81 02",
                           TransportKind::Uhid, 2, "byte 5: Collection never closed"},
        DescriptorFileCase{"report ID 0", vendorCollection("85 00 95 01 09 02 81 02"),
                           TransportKind::Usbip, 2, "Report ID 0 is reserved"},
        DescriptorFileCase{"an input report longer than a USB endpoint's packet",
                           vendorCollection("96 d0 07 09 02 81 02"), TransportKind::Gadget, 2,
                           "more than a USB HID endpoint takes (1024)"},
        DescriptorFileCase{"the same on uhid", vendorCollection("96 d0 07 09 02 81 02"),
                           TransportKind::Uhid, 0, ""},
        DescriptorFileCase{"a feature report uhid cannot answer with its ID byte",
                           vendorCollection("96 00 10 09 02 b1 02"), TransportKind::Uhid, 2,
                           "4097 bytes with the ID byte, more than uhid carries (4096)"},
        DescriptorFileCase{"long feature reports are no endpoint's",
                           vendorCollection("96 00 10 09 02 b1 02"), TransportKind::Usbip, 0, ""}));

// A plain TEST can share the fixture's name because the parameterized suite is registered as
// Table/DescriptorFiles. The directory macro must expand to a string literal, since it is joined
// to the file name at compile time.
TEST(DescriptorFiles, GiveTheReportFraming) {
    const vboard::BoardIdentity identity = vboard::withDescriptorFile(
        vboard::dorlitBoard(), ZEPHAN_DESCRIPTORS_DIR "/numbered-reports.hex", TransportKind::Uhid);
    EXPECT_TRUE(identity.numberedReports);
    EXPECT_EQ(identity.reportLength, 5);  // input report 1: the ID byte and four
    EXPECT_EQ(identity.reportDescriptor.size(), 39u);
    EXPECT_EQ(identity.serialNumber, board::kSerialNumber);
}

TEST(DescriptorOption, IsAFileAndNotWithAReplay) {
    std::string error;
    const auto options = vboard::parseBoardOptions({"--descriptor", "d.hex"}, error);
    // Asserted, not expected, because the next line dereferences the result.
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->descriptorFile, "d.hex");
    EXPECT_FALSE(vboard::parseBoardOptions({"--descriptor", "d.hex", "--replay", "r.rec"}, error));
    // Compared before the next parse, which gets the same string to write its own error to.
    EXPECT_EQ(error,
              "--descriptor does not go with --replay: a recording brings its own descriptor");
    EXPECT_FALSE(vboard::parseBoardOptions({"--descriptor"}, error));
}

}  // namespace
