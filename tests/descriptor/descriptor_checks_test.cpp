/*
 * Checks which problems readDescriptor reports for HID report descriptors: kind, severity, byte
 * offset and parts of the wording. Good descriptors must give no problem, and each entry in a
 * table of broken ones must give exactly one. Many of the broken ones are the board's descriptor
 * with a few bytes put in, replaced or removed by the helpers, which edit a copy of their own, so
 * no case affects another. The last two tests pin the message for a report too long to count and
 * for a Logical Maximum whose single byte reads as negative.
 */
#include "platform/hid/descriptor/descriptor_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/descriptor/descriptor_reading.h"
#include "tests/descriptor/descriptor_fixtures.h"

namespace hid::descriptor {
namespace {

using namespace descriptor_fixtures;

// The board's descriptor with `bytes` put in at `at`; offset 7 is just inside its collection.
Bytes boardWith(std::size_t at, const Bytes& bytes) {
    Bytes descriptor = board::reportDescriptor();
    // `at` is an offset before the insertion and may be at most the descriptor's size; 25, its
    // size, appends. What stood at `at` or later moves back by the length of `bytes`: with two
    // bytes put in at 20, the Output from 22 is found at 24.
    descriptor.insert(descriptor.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(),
                      bytes.end());
    return descriptor;
}

// The board's descriptor with `count` bytes at `at` replaced by `bytes`.
Bytes boardReplacing(std::size_t at, std::size_t count, const Bytes& bytes = {}) {
    Bytes descriptor = board::reportDescriptor();
    const auto first = descriptor.begin() + static_cast<std::ptrdiff_t>(at);
    // erase returns the position behind the removed bytes, and the new ones go in there, so they
    // may be more or fewer than the old. `first` must not be used once erase has run.
    descriptor.insert(descriptor.erase(first, first + static_cast<std::ptrdiff_t>(count)),
                      bytes.begin(), bytes.end());
    return descriptor;
}

Bytes boardWithout(std::size_t at, std::size_t count) {
    // Replacing with the default empty `bytes` only removes. Without the two bytes of the Usage at
    // 16, the Input from 18 stands at 16.
    return boardReplacing(at, count);
}

// The board's descriptor: Usage Page 0, Usage 3, Collection 5, Logical Minimum 7, Logical
// Maximum 9, Report Size 12, Report Count 14, Usage 16, Input 18, Usage 20, Output 22,
// End Collection 24.
const Bytes kBoard = board::reportDescriptor();

TEST(DescriptorChecksTest, GoodDescriptorsHaveNoProblems) {
    for (const Bytes& good : {kKeyboard, kMouseWithIds, kGamepad, kBoard, kFeatureDevice}) {
        // No packet size is given, so kFeatureDevice passes here, although the table below expects
        // a warning for the same bytes with a packet of 4.
        const DescriptorReading reading = readDescriptor(good);
        for (const Problem& problem : reading.problems) {
            // This does not end the test, so one run lists the problems of all the descriptors.
            ADD_FAILURE() << "offset " << problem.offset << ": " << problem.text;
        }
    }
}

struct BrokenCase {
    // Becomes part of the GoogleTest test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    Bytes descriptor;
    ProblemKind kind;
    Severity severity;
    // Counted in the descriptor as edited, not in the board's original. It is the start of the
    // item that the problem is pinned on, which need not be the item that was put in.
    std::size_t offset;
    // Size of the endpoint's packet; left empty where the case does not depend on it.
    std::optional<std::size_t> packetBytes = std::nullopt;
};

class PlantedFaultTest : public testing::TestWithParam<BrokenCase> {};

TEST_P(PlantedFaultTest, FindsExactlyThatFault) {
    const BrokenCase& c = GetParam();
    const DescriptorReading reading = readDescriptor(c.descriptor, c.packetBytes);
    // Fatal, because problems[0] is read below. The count also catches a fault that sets off
    // follow-up problems; the lambda runs only on failure and lists them all.
    ASSERT_EQ(reading.problems.size(), 1u) << [&] {
        std::string all;
        for (const Problem& p : reading.problems) {
            all += std::to_string(p.offset) + ": " + p.text + "\n";
        }
        return all;
    }();
    const Problem& problem = reading.problems[0];
    EXPECT_EQ(problem.kind, c.kind) << problem.text;
    EXPECT_EQ(problem.severity, c.severity) << problem.text;
    EXPECT_EQ(problem.offset, c.offset) << problem.text;
    // The text has to stay on one line.
    EXPECT_EQ(problem.text.find('\n'), std::string::npos);
    EXPECT_NE(problem.text.find(": "), std::string::npos) << "says what a host does";
    // A warning alone must not make the reading count as one with errors.
    EXPECT_EQ(reading.hasErrors(), c.severity == Severity::Error);
}

constexpr auto E = Severity::Error;
constexpr auto W = Severity::Warning;

// Two offsets need tracing. Five pushes at 7 to 11 put the problem on the fifth, at 11; four pops
// then balance the rest, so the refused push needs none. A Report ID put in at 20 comes after the
// Input at 18, which is the report left without one. Some values lie just past a limit: report ID
// 256, or a Report Size of 264 bits. In ReportLongerThanHostsTake, 1025 values of 128 bits make
// 16400 bytes, too long as a report although neither number is a problem by itself.
INSTANTIATE_TEST_SUITE_P(
    OneFaultEach, PlantedFaultTest,
    testing::Values(
        BrokenCase{"CollectionNotClosed", boardWithout(24, 1), ProblemKind::CollectionNotClosed, E,
                   5},
        BrokenCase{"CollectionClosedTooOften", boardWith(25, {0xC0}),
                   ProblemKind::CollectionClosedTooOften, E, 25},
        BrokenCase{"PopWithoutPush", boardWith(7, {0xB4}), ProblemKind::PopWithoutPush, E, 7},
        BrokenCase{"PushTooDeep",
                   boardWith(7, {0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xB4, 0xB4, 0xB4, 0xB4}),
                   ProblemKind::PushTooDeep, E, 11},
        BrokenCase{"PushNeverPopped", boardWith(7, {0xA4}), ProblemKind::PushNotPopped, W, 7},
        // The board's input alone, without Report Size, then without Report Count.
        BrokenCase{"NoReportSize",
                   {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x95,
                    0x01, 0x09, 0x02, 0x81, 0x02, 0xC0},
                   ProblemKind::NoReportSize,
                   E,
                   16},
        BrokenCase{"NoReportCount",
                   {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
                    0x08, 0x09, 0x02, 0x81, 0x02, 0xC0},
                   ProblemKind::NoReportCount,
                   E,
                   16},
        BrokenCase{"ReportSizeAbove256Bits", boardReplacing(12, 2, {0x76, 0x08, 0x01}),
                   ProblemKind::ReportSizeTooLarge, E, 12},
        BrokenCase{"ReportCountAboveHostLimit", boardReplacing(14, 2, {0x96, 0x01, 0x30}),
                   ProblemKind::ReportCountTooLarge, E, 14},
        // The classic: 0xFF meant as 255 in one byte; both reports take it, one problem.
        BrokenCase{"LogicalMaximumFFReadsAsMinusOne", boardReplacing(9, 3, {0x25, 0xFF}),
                   ProblemKind::LogicalRangeInverted, E, 9},
        BrokenCase{"UsageMinimumAboveMaximum", boardWith(16, {0x19, 0x05, 0x29, 0x04}),
                   ProblemKind::UsageRangeInverted, E, 18},
        BrokenCase{"ReportIdZero", boardWith(7, {0x85, 0x00}), ProblemKind::ReportIdZero, E, 7},
        BrokenCase{"ReportIdAbove255", boardWith(7, {0x86, 0x00, 0x01}),
                   ProblemKind::ReportIdTooLarge, E, 7},
        BrokenCase{"IdsOnSomeReportsOnly", boardWith(20, {0x85, 0x01}), ProblemKind::MixedReportIds,
                   E, 18},
        BrokenCase{"ReportNotWholeBytes",
                   {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x25, 0x7F, 0x75, 0x07,
                    0x95, 0x01, 0x09, 0x02, 0x81, 0x02, 0x75, 0x08, 0x09, 0x03, 0x91, 0x02, 0xC0},
                   ProblemKind::ReportNotWholeBytes,
                   W,
                   17},
        BrokenCase{"ReportLongerThanHostsTake",
                   {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF,
                    0x00, 0x75, 0x80, 0x96, 0x01, 0x04, 0x09, 0x02, 0x81, 0x02, 0xC0},
                   ProblemKind::ReportTooLong,
                   E,
                   19},
        BrokenCase{"ReportLongerThanEndpointPacket", kFeatureDevice,
                   ProblemKind::ReportLongerThanPacket, W, 51, 4},
        BrokenCase{"ReservedGlobalTag", boardWith(7, {0xC5, 0x00}), ProblemKind::ReservedTag, E, 7},
        BrokenCase{"ReservedMainTag", boardWith(7, {0xD0}), ProblemKind::ReservedTag, W, 7},
        BrokenCase{"ReservedLocalTag", boardWith(7, {0xB8}), ProblemKind::ReservedTag, W, 7},
        BrokenCase{"ReservedItemType", boardWith(7, {0x0C}), ProblemKind::ReservedTag, W, 7},
        // Cut inside Logical Maximum: the open collection follows from the cut and is not
        // reported on its own.
        BrokenCase{"ItemCutOffByTheEnd", Bytes(kBoard.begin(), kBoard.begin() + 11),
                   ProblemKind::ItemCutOff, E, 9},
        BrokenCase{"DataFieldWithoutUsage", boardWithout(16, 2), ProblemKind::FieldWithoutUsage, W,
                   16},
        // Report Size 0, then Report Count 0, before the board's output with its usage.
        BrokenCase{"UsageOnReportSizeZero", boardWith(20, {0x75, 0x00}),
                   ProblemKind::FieldCarriesNothing, W, 24},
        BrokenCase{"UsageOnReportCountZero", boardWith(20, {0x95, 0x00}),
                   ProblemKind::FieldCarriesNothing, W, 24},
        BrokenCase{"UsageMinimumAlone", boardReplacing(16, 2, {0x19, 0x01}),
                   ProblemKind::UsageRangeHalfOpen, W, 16},
        BrokenCase{"UsageMaximumAlone", boardReplacing(16, 2, {0x29, 0x04}),
                   ProblemKind::UsageRangeHalfOpen, W, 16}),
    [](const testing::TestParamInfo<BrokenCase>& param) { return param.param.name; });

// Fields of 2^32 - 1 values of 2^32 - 1 bits: the item errors, and one for the report, which
// says it cannot be counted and gives no length.
TEST(DescriptorChecksTest, AReportTooLongToCountSaysSoWithoutALength) {
    // Both Inputs belong to the one report without an ID. A single field has (2^32 - 1)^2 bits,
    // which still fits in 64 bits; the sum of two does not, so a plain 64-bit total would wrap.
    // Each Input has its own Usage, since a main item uses up the local items before it.
    const Bytes descriptor = {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF,
                              0xFF, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x81, 0x02};
    const DescriptorReading reading = readDescriptor(descriptor);
    std::vector<std::string> reportProblems;
    for (const Problem& problem : reading.problems) {
        // 2^40 and, divided by 8, 2^37: the same amount in bits and in bytes. Neither may turn up
        // in a message as if it were the report's real length.
        EXPECT_EQ(problem.text.find("1099511627776"), std::string::npos) << problem.text;
        EXPECT_EQ(problem.text.find("137438953472"), std::string::npos) << problem.text;
        if (problem.kind == ProblemKind::ReportTooLong) {
            reportProblems.push_back(problem.text);
        }
    }
    ASSERT_EQ(reportProblems.size(), 1u);
    // rfind with position 0 matches only at the start, so this asks for a prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(reportProblems[0].rfind("Input report too long to count", 0), 0u)
        << reportProblems[0];
    EXPECT_EQ(reading.problems.size(), 3u);  // Report Size, Report Count, the report
}

TEST(DescriptorChecksTest, SignRuleIsSpelledOut) {
    // Logical Minimum 0, then Logical Maximum 0xFF in one byte, which is signed and so lies below
    // the minimum.
    const Bytes descriptor = {0x15, 0x00, 0x25, 0xFF, 0x75, 0x08,
                              0x95, 0x01, 0x09, 0x01, 0x81, 0x02};
    const DescriptorReading reading = readDescriptor(descriptor);
    ASSERT_EQ(reading.problems.size(), 1u);
    const std::string& text = reading.problems[0].text;
    EXPECT_NE(text.find("0xFF reads as -1"), std::string::npos) << text;
    // 0x26 is the prefix of a Logical Maximum with two data bytes; 0x26 0xFF 0x00 reads as 255, so
    // the message has to name the way out as well as the fault.
    EXPECT_NE(text.find("0x26"), std::string::npos) << text;
}

}  // namespace
}  // namespace hid::descriptor
