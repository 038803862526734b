/*
 * Checks how Windows HID requests are chosen and sized, using plain numbers and no device. String
 * requests are mapped to a function, an index and a byte count, report lengths are turned into
 * device caps, and a read length is worked out from those caps and the caller's buffer. The string
 * and read checks run from tables, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include "platform/hid/windows/hid_requests.h"

namespace {

using hid::StringKind;
using hid::windows::StringFunction;

struct StringCase {
    hid::StringRequest request;
    // Counted in characters, while bytes below is counted in bytes. A Windows wide character takes
    // two: 254 characters make 508 bytes, 10 make 20, and 4096 would make 8192 but are cut to 508.
    std::size_t bufferChars;
    StringFunction function;
    std::uint32_t index;
    std::uint32_t bytes;
};

class StringCalls : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringCalls, PickTheRequestAndTheBufferLength) {
    const auto call = hid::windows::stringCallFor(GetParam().request, GetParam().bufferChars);
    EXPECT_EQ(call.function, GetParam().function);
    EXPECT_EQ(call.index, GetParam().index);
    EXPECT_EQ(call.bytes, GetParam().bytes);
}

// The Indexed rows include 0 and 255, the two ends of a one-byte string index; index 0 must stay
// an Indexed request.
INSTANTIATE_TEST_SUITE_P(
    Table, StringCalls,
    ::testing::Values(
        StringCase{{StringKind::Manufacturer, 0}, 254, StringFunction::Manufacturer, 0, 508},
        StringCase{{StringKind::Product, 0}, 254, StringFunction::Product, 0, 508},
        StringCase{{StringKind::SerialNumber, 0}, 254, StringFunction::SerialNumber, 0, 508},
        StringCase{{StringKind::Indexed, 86}, 254, StringFunction::Indexed, 86, 508},
        StringCase{{StringKind::Indexed, 0}, 254, StringFunction::Indexed, 0, 508},
        StringCase{{StringKind::Indexed, 255}, 254, StringFunction::Indexed, 255, 508},
        // Never more than the caller's buffer, nor more than the 508-byte request.
        StringCase{{StringKind::Product, 0}, 10, StringFunction::Product, 0, 20},
        StringCase{{StringKind::Product, 0}, 4096, StringFunction::Product, 0, 508},
        StringCase{{StringKind::Product, 0}, 0, StringFunction::Product, 0, 0}));

// The lengths pass through unchanged, with nothing added for the ID: 2 is the ID byte and one data
// byte, and 0 means no report of that kind.
TEST(ReportLengths, CapsGiveTheLengthsWithTheReportIdByte) {
    const hid::DeviceCaps caps = hid::windows::capsFromLengths(2, 2, 0);
    EXPECT_EQ(caps.InputReportByteLength, 2);
    EXPECT_EQ(caps.OutputReportByteLength, 2);
    EXPECT_EQ(caps.FeatureReportByteLength, 0);
}

struct ReadCase {
    std::uint16_t inputLength;
    std::size_t callerBuffer;
    std::size_t requested;
};

class ReadLengths : public ::testing::TestWithParam<ReadCase> {};

// The system fails a read into less than the device's input report length.
TEST_P(ReadLengths, AreNeverShorterThanTheInputReport) {
    hid::DeviceCaps caps;
    caps.InputReportByteLength = GetParam().inputLength;
    // The larger of the two lengths wins: a 9-byte report read into 2 bytes asks for 9, a 2-byte
    // report with a 64-byte buffer asks for 64, and an input length of 0 leaves the caller's 2.
    EXPECT_EQ(hid::windows::readRequestLength(caps, GetParam().callerBuffer), GetParam().requested);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadLengths,
                         ::testing::Values(ReadCase{2, 2, 2}, ReadCase{9, 2, 9},
                                           ReadCase{2, 64, 64}, ReadCase{0, 2, 2}));

}  // namespace
