/*
 * Pins down how a descriptor is reported to the user, as text and as JSON, from short byte
 * sequences. The bytes go through the real reader first and its result then goes to the writer, so
 * a failure here can come from either side. Two tests compare the complete output and break on a
 * single changed space; the others search for the lines they are about and print the whole output
 * on failure. The item list, the report layouts and the problems each name byte or bit offsets,
 * which are worked out from the input bytes.
 */
#include "tools/ctl/output/descriptor_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/dorlit_board.h"
#include "tests/descriptor/descriptor_fixtures.h"

namespace ctl {
namespace {

using hid::descriptor::readDescriptor;

// The writer takes the raw bytes as well as the parsed result, and both must describe the same
// descriptor. The default origin gives output without the note about rebuilt data.
std::string textOf(std::span<const std::uint8_t> bytes, DescriptorOrigin origin = {}) {
    std::ostringstream out;
    writeDescriptorText(out, bytes, readDescriptor(bytes), origin);
    return out.str();
}

TEST(DescriptorOutputTest, BoardAsText) {
    const auto& bytes = board::reportDescriptor();
    // The last item starts at offset 24 and is one byte long, hence 25 bytes. Items inside the
    // collection are indented by two spaces, and End Collection returns to the level of its
    // Collection. A change to the board's descriptor has to be carried over here.
    EXPECT_EQ(textOf(bytes),
              "Items (25 bytes):\n"
              "  0     06 00 FF         Usage Page (Vendor-defined 0xFF00)\n"
              "  3     09 01            Usage (0x0001)\n"
              "  5     A1 01            Collection (Application)\n"
              "  7     15 00              Logical Minimum (0)\n"
              "  9     26 FF 00           Logical Maximum (255)\n"
              "  12    75 08              Report Size (8)\n"
              "  14    95 01              Report Count (1)\n"
              "  16    09 02              Usage (0x0002)\n"
              "  18    81 02              Input (Data, Variable, Absolute)\n"
              "  20    09 03              Usage (0x0003)\n"
              "  22    91 02              Output (Data, Variable, Absolute)\n"
              "  24    C0               End Collection\n"
              "\n"
              "Input report, 1 byte:\n"
              "  byte 0 bit 0, 1 x 8 bits: 0x0002 [Vendor-defined 0xFF00], logical 0 to 255, "
              "Data, Variable, Absolute\n"
              "\n"
              "Output report, 1 byte:\n"
              "  byte 0 bit 0, 1 x 8 bits: 0x0003 [Vendor-defined 0xFF00], logical 0 to 255, "
              "Data, Variable, Absolute\n"
              "\n"
              "No problems found.\n");
}

TEST(DescriptorOutputTest, NumberedReportsCountTheIdByte) {
    const auto& bytes = descriptor_fixtures::kMouseWithIds;
    const std::string text = textOf(bytes);
    // The ID byte counts in the length and shifts each field: 1 byte of ID, 3 button bits and 5
    // padding bits in byte 1, then three 8-bit axes in bytes 2 to 4, which makes 5 bytes.
    EXPECT_NE(text.find("Input report 1, 5 bytes (byte 0 is the report ID):\n"
                        "  byte 1 bit 0, 3 x 1 bit: Button 1 (Primary) .. Button 3 (Tertiary) "
                        "[Buttons], logical 0 to 1, Data, Variable, Absolute\n"
                        "  byte 1 bit 3, 1 x 5 bits: padding\n"
                        "  byte 2 bit 0, 3 x 8 bits: Direction-X, Direction-Y, Wheel [Generic "
                        "Desktop Controls], logical -127 to 127, Data, Variable, Relative\n"),
              std::string::npos)
        << text;
}

TEST(DescriptorOutputTest, ProblemsAndRebuiltNote) {
    // 25 FF is a Logical Maximum with one data byte, read as signed: -1, below the minimum of 0.
    // It starts at offset 2, the place the error names.
    const std::vector<std::uint8_t> bytes = {0x15, 0x00, 0x25, 0xFF, 0x75, 0x08,
                                             0x95, 0x01, 0x09, 0x01, 0x81, 0x02};
    const std::string text = textOf(bytes, {true});
    // Searching backwards from position 0 can match only at the start, so this says the note comes
    // before everything else.
    EXPECT_EQ(text.rfind("Rebuilt from the parsed data Windows keeps", 0), 0u) << text;
    EXPECT_NE(text.find("\nerror at byte 2: Logical Minimum 0 above Logical Maximum -1"),
              std::string::npos)
        << text;
}

// Two fields of 2^32 - 1 values of 2^32 - 1 bits: no length and no offset past the first field
// is printed, since none would be true.
TEST(DescriptorOutputTest, AReportTooLongToCountShowsNoLength) {
    // 77 and 97 are Report Size and Report Count with four data bytes each. They fill bytes 0 to
    // 9, so the first Input item stands at 12 and the second at 16, where the error is expected.
    // The first field can still show its place because nothing precedes it.
    const std::vector<std::uint8_t> bytes = {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x81, 0x02};
    const std::string text = textOf(bytes);
    EXPECT_NE(text.find("Input report, too long to count:\n"
                        "  byte 0 bit 0, 4294967295 x 4294967295 bits: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  past the countable length, 4294967295 x 4294967295 bits: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("error at byte 16: Input report too long to count"), std::string::npos)
        << text;
    // 137438953472 is 2^37 and the number looked for in the JSON is 2^40: the same length, once in
    // bytes and once in bits. Neither may be shown as if it were the report's length.
    EXPECT_EQ(text.find("137438953472"), std::string::npos) << text;
    const std::string json = formatDescriptorJson(readDescriptor(bytes), {});
    EXPECT_NE(json.find("\"bits\":null"), std::string::npos) << json;
    EXPECT_EQ(json.find("1099511627776"), std::string::npos) << json;
}

// However deep collections nest, a line is indented at most kDeepestIndentedCollection levels,
// and one line says so where the first deeper item comes.
TEST(DescriptorOutputTest, DeepCollectionsAreIndentedAtTheCap) {
    // Four levels past the cap. Each opening takes two bytes, so the collection at level n starts
    // at offset 2n: level 16, at 32, is still indented in full, and level 17, at 34, is the first
    // the note applies to.
    constexpr std::size_t kDepth = kDeepestIndentedCollection + 4;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < kDepth; ++i) {
        bytes.insert(bytes.end(), {0xA1, 0x00});
    }
    bytes.insert(bytes.end(), kDepth, 0xC0);
    const std::string text = textOf(bytes);
    // The 16 is spelled out here and the offset 34 below follows from it, so both need changing
    // along with the constant.
    const std::string note = "  (collections nested deeper than 16 levels are indented as 16)\n";
    const std::size_t noteAt = text.find(note);
    ASSERT_NE(noteAt, std::string::npos) << text;
    EXPECT_EQ(text.find(note, noteAt + 1), std::string::npos) << text;
    // The note stands right before the first item deeper than the cap.
    EXPECT_EQ(text.find("  34    A1 00"), noteAt + note.size()) << text;
    // Each item's meaning starts after the offset and bytes columns (25 characters), indented
    // two spaces a level up to the cap.
    std::istringstream lines(text);
    std::size_t deepest = 0;
    std::size_t atTheCap = 0;
    // Stops at the blank line that ends the item list, so report and problem lines are not
    // measured. The note itself is passed over because it has "collections" in lower case.
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        if (line.size() > 25 && (line.find("Collection") != std::string::npos)) {
            const std::size_t indent = line.find_first_not_of(' ', 25) - 25;
            deepest = std::max(deepest, indent);
            atTheCap += indent == 2 * kDeepestIndentedCollection ? 1 : 0;
        }
    }
    EXPECT_EQ(deepest, 2 * kDeepestIndentedCollection);
    EXPECT_EQ(atTheCap, 2u * 4);  // levels 16 to 19, each a Collection and an End Collection
}

TEST(DescriptorOutputTest, JsonShape) {
    const std::vector<std::uint8_t> bytes = {0x05, 0x09, 0x85, 0x02, 0x19, 0x01, 0x29, 0x03,
                                             0x15, 0x00, 0x25, 0xFF, 0x75, 0x01, 0x95, 0x03,
                                             0x81, 0x02, 0x75, 0x05, 0x95, 0x01, 0x81, 0x03};
    // Unlike the text, the JSON leaves the ID byte out: report 2 has 3 + 5 = 8 bits and its first
    // field is at offset 0. The padding field has no usage range, since usages end with the main
    // item that used them, while the logical range is global and carries over.
    EXPECT_EQ(formatDescriptorJson(readDescriptor(bytes), {}),
              "{\"rebuilt\":false,\"reports\":[{\"kind\":\"input\",\"id\":2,\"bits\":8,"
              "\"fields\":[{\"offset\":0,\"size\":1,\"count\":3,\"usage_page\":9,\"usages\":[],"
              "\"usage_range\":[1,3],\"logical\":[0,-1],\"flags\":[\"variable\"]},"
              "{\"offset\":3,\"size\":5,\"count\":1,\"usage_page\":9,\"usages\":[],"
              "\"usage_range\":null,\"logical\":[0,-1],\"flags\":[\"constant\",\"variable\"]}]}],"
              "\"problems\":[{\"offset\":10,\"severity\":\"error\",\"text\":\"Logical Minimum 0 "
              "above Logical Maximum -1: minima and maxima are signed, so a 1-byte 0xFF reads as "
              "-1 (write it as 0x26 with 2 bytes); Windows misreads the field's values, Linux "
              "reads them unsigned\"}]}\n");
}

}  // namespace
}  // namespace ctl
