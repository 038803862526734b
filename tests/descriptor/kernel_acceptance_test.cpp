/*
 * Feeds whole descriptors, real and deliberately broken, to kernelReportFraming and compares the
 * report lengths and the numbered flag it returns, or expects it to refuse. Larger descriptors are
 * spliced together from smaller ones with join, so a change to a base descriptor also changes the
 * rows built from it. The limits are tested from both sides where the table has a longest accepted
 * report and one that is a single bit longer.
 */
#include "platform/hid/descriptor/kernel_acceptance.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board/dorlit_board.h"

namespace hid::descriptor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the parts in the order given. The constants below are initialised from top to bottom
// within this file, so a descriptor used as a part has to be defined above the one that joins it.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The board's firmware: a vendor page with one data byte in and one out.
const Bytes kVendorOneInOneOut = board::reportDescriptor();

// The boot keyboard of the HID class definition: modifiers, reserved byte, LED output, six keys.
const Bytes kBootKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
};

// The boot mouse: three buttons and padding in one byte, then X and Y.
const Bytes kBootMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19,
    0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x05, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15,
    0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0xC0,
};

// A keyboard as report 1 beside a consumer control as report 2 (16-bit usage).
const Bytes kKeyboardWithConsumerControl = join({
    {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01},
    Bytes(kBootKeyboard.begin() + 6, kBootKeyboard.end()),
    {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x03,
     0x19, 0x00, 0x2A, 0xFF, 0x03, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0},
});

// A vendor device with a different report ID per direction, as many USB bridges have.
const Bytes kVendorNumberedPerDirection = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95,
    0x3F, 0x09, 0x01, 0x81, 0x02, 0x85, 0x02, 0x95, 0x07, 0x09, 0x01, 0x91,
    0x02, 0x85, 0x03, 0x95, 0x01, 0x09, 0x01, 0xB1, 0x02, 0xC0,
};

// The board's descriptor with a long item (tag 0xF0, three data bytes) after its usage.
const Bytes kVendorWithLongItem = join({
    Bytes(kVendorOneInOneOut.begin(), kVendorOneInOneOut.begin() + 5),
    {0xFE, 0x03, 0xF0, 0xAA, 0xBB, 0xCC},
    Bytes(kVendorOneInOneOut.begin() + 5, kVendorOneInOneOut.end()),
});

struct DescriptorCase {
    // Becomes the last part of the googletest name, so it must be unique within the table and made
    // of letters, digits or underscores.
    std::string name;
    Bytes descriptor;
    std::optional<ReportFraming> expected;  // nullopt: refused as malformed
};

// The lengths are in bytes and include one byte for the report ID, even when the descriptor has no
// IDs: the boot keyboard's 8 data bytes give 9. A direction without reports has length 0, not 1.
ReportFraming layout(std::uint16_t in, std::uint16_t out, std::uint16_t feature, bool numbered) {
    return {DeviceCaps{in, out, feature}, numbered};
}

class KernelAcceptanceTest : public testing::TestWithParam<DescriptorCase> {};

// A refused row passes on the missing result alone; which rule caused the refusal is not compared.
// Broken rows should therefore hold one defect each, or they could pass for another reason.
TEST_P(KernelAcceptanceTest, GivesReportLengthsOrRefuses) {
    const DescriptorCase& c = GetParam();
    const std::optional<ReportFraming> actual = kernelReportFraming(c.descriptor);
    // Has to be fatal: the lines below dereference c.expected after testing actual alone, which is
    // sound once both are known to be present or absent together.
    ASSERT_EQ(actual.has_value(), c.expected.has_value());
    if (actual) {
        // With several reports in one direction the longest counts. The keyboard with consumer
        // control has input reports of 8 and 2 data bytes, so 8 + 1 = 9 is expected, not the sum.
        EXPECT_EQ(actual->caps.InputReportByteLength, c.expected->caps.InputReportByteLength);
        // The keyboard's five LED bits and three padding bits fill one byte, which gives 2 with
        // the ID byte.
        EXPECT_EQ(actual->caps.OutputReportByteLength, c.expected->caps.OutputReportByteLength);
        EXPECT_EQ(actual->caps.FeatureReportByteLength, c.expected->caps.FeatureReportByteLength);
        // True as soon as report IDs are in use. The lengths alone cannot show it, because they
        // have the ID byte either way.
        EXPECT_EQ(actual->numberedReports, c.expected->numberedReports);
    }
}

// Sizes are added in bits and rounded up at the end: 12 one-bit values make 2 bytes, so 3 with the
// ID. The longest accepted report has 8191 + 8192 = 16383 data bytes, hence 16384; one more bit,
// or eight items of 2048 bytes, goes over. In PopRestoresPushedSizes the Pop brings back 2 values
// of 8 bits, giving 3; without it a single bit would give 2. Size 257, count 0x3001 and report ID
// 256 are refused although no Input item ever uses them.
INSTANTIATE_TEST_SUITE_P(
    RealAndBrokenDescriptors, KernelAcceptanceTest,
    testing::Values(
        DescriptorCase{"VendorBoardOneByteEachWay", kVendorOneInOneOut,
                       layout(board::kInputReportLength, board::kOutputReportLength, 0, false)},
        DescriptorCase{"BootKeyboard", kBootKeyboard, layout(9, 2, 0, false)},
        DescriptorCase{"BootMouseInputOnly", kBootMouse, layout(4, 0, 0, false)},
        DescriptorCase{"KeyboardAndConsumerControlNumbered", kKeyboardWithConsumerControl,
                       layout(9, 2, 0, true)},
        DescriptorCase{"VendorNumberedPerDirection", kVendorNumberedPerDirection,
                       layout(64, 8, 2, true)},
        DescriptorCase{"LongItemSkipped", kVendorWithLongItem, layout(2, 2, 0, false)},
        DescriptorCase{
            "BitsRoundedUpToBytes", {0x75, 0x01, 0x95, 0x0C, 0x81, 0x02}, layout(3, 0, 0, false)},
        DescriptorCase{"FourByteItemData",
                       {0x77, 0x08, 0x00, 0x00, 0x00, 0x97, 0x02, 0x00, 0x00, 0x00, 0x81, 0x02},
                       layout(3, 0, 0, false)},
        DescriptorCase{"PopRestoresPushedSizes",
                       {0x75, 0x08, 0x95, 0x02, 0xA4, 0x75, 0x01, 0x95, 0x01, 0xB4, 0x81, 0x02},
                       layout(3, 0, 0, false)},
        DescriptorCase{"LongestReportTheKernelTakes",
                       {0x75, 0x08, 0x96, 0xFF, 0x1F, 0x81, 0x02, 0x96, 0x00, 0x20, 0x81, 0x02},
                       layout(16384, 0, 0, false)},
        DescriptorCase{"OneBitBeyondTheKernelsLongest",
                       {0x75, 0x08, 0x96, 0xFF, 0x1F, 0x81, 0x02, 0x96, 0x00, 0x20, 0x81, 0x02,
                        0x75, 0x01, 0x95, 0x01, 0x81, 0x02},
                       std::nullopt},
        DescriptorCase{"EmptyHasNoReports", {}, layout(0, 0, 0, false)},
        DescriptorCase{"CutInsideAnItem",
                       Bytes(kVendorOneInOneOut.begin(), kVendorOneInOneOut.begin() + 11),
                       std::nullopt},
        DescriptorCase{"CutInsideALongItem", {0xFE, 0x05, 0xF0, 0xAA}, std::nullopt},
        DescriptorCase{"LongItemHeaderCut", {0xFE, 0x05}, std::nullopt},
        DescriptorCase{
            "ReportIdZero", {0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, std::nullopt},
        DescriptorCase{"ReportIdAbove255", {0x86, 0x00, 0x01}, std::nullopt},
        DescriptorCase{"EndCollectionWithoutCollection", {0xC0}, std::nullopt},
        DescriptorCase{
            "CollectionLeftOpen", {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, std::nullopt},
        DescriptorCase{"PopWithNothingPushed", {0xB4}, std::nullopt},
        DescriptorCase{"PushedTooDeep", {0xA4, 0xA4, 0xA4, 0xA4, 0xA4}, std::nullopt},
        DescriptorCase{"ReportSizeAbove256Bits", {0x76, 0x01, 0x01}, std::nullopt},
        DescriptorCase{"ReportCountAboveKernelLimit", {0x96, 0x01, 0x30}, std::nullopt},
        DescriptorCase{"ReportLongerThanTheKernelTakes",
                       {0x75, 0x80, 0x96, 0x00, 0x04, 0x81, 0x02},
                       std::nullopt},
        DescriptorCase{"ManyItemsAddingUpTooLong",
                       // 2048 bytes per Input item (0x80, no data), eight of them
                       join({{0x75, 0x08, 0x96, 0x00, 0x08}, Bytes(8, 0x80)}), std::nullopt}),
    [](const testing::TestParamInfo<DescriptorCase>& param) { return param.param.name; });

}  // namespace
}  // namespace hid::descriptor
