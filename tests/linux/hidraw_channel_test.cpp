/*
 * Runs HidrawChannel against a local socket pair, and in some tests without any descriptor, to pin
 * down its read, wake, write and query results. A test moves one socket end into the channel and
 * plays the device with the other: it sends reports, takes what was written, or closes its end to
 * act as an unplug. Reads are checked by status first and bytes second. The wake tests depend on
 * order, since a pending wake goes before queued reports and before a lost device, and one
 * blocking read uses it up.
 */
#include "platform/hid/linux/hidraw_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <csignal>
#include <future>
#include <string>
#include <vector>

namespace hid::hidraw {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Only to keep a hung channel from hanging the test run; no timing is asserted.
constexpr auto kHangGuard = 10s;

// A socket pair stands in for a hidraw node: SOCK_SEQPACKET keeps each report whole, cuts a
// long one at the reader's buffer, and hangs up like a device that is unplugged.
struct DeviceStandIn {
    UniqueFd channelEnd;
    // Stays with the test. Resetting it is the unplug, so it must live as long as the channel is
    // meant to see a device.
    UniqueFd deviceEnd;

    DeviceStandIn() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
            channelEnd.reset(fds[0]);
            deviceEnd.reset(fds[1]);
        }
    }

    // A failed ASSERT here leaves only this helper; the calling test is marked failed but runs on.
    void send(const Bytes& report) const {
        ASSERT_EQ(::send(deviceEnd.get(), report.data(), report.size(), 0),
                  static_cast<ssize_t>(report.size()));
    }

    // Does not block: with nothing queued recv gives -1 and the result is empty, so a lost write
    // shows as a mismatch instead of a hang. Reports longer than 64 bytes would be cut.
    Bytes receive() const {
        Bytes report(64);
        const ssize_t n = ::recv(deviceEnd.get(), report.data(), report.size(), MSG_DONTWAIT);
        report.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return report;
    }
};

// The lengths count the ID byte, so 2 means one ID byte and one data byte; 0 means there is no
// feature report.
descriptor::ReportFraming boardLayout(bool numbered) {
    return {DeviceCaps{2, 2, 0}, numbered};
}

class HidrawChannelTest : public testing::Test {
protected:
    // A socket whose peer is gone raises SIGPIPE on write; a hidraw node never does.
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

    // Empties standIn.channelEnd. The last argument is the string source, left out here because
    // these tests ask for no strings.
    std::unique_ptr<HidrawChannel> channelOn(DeviceStandIn& standIn,
                                             std::optional<descriptor::ReportFraming> layout) {
        return HidrawChannel::make(std::move(standIn.channelEnd),
                                   DeviceAttributes{0x1209, 0x0001, 0x0100}, layout, nullptr);
    }
};

// bufferSize limits the delivered bytes with the ID byte included, so an unnumbered report has
// room for bufferSize - 1 data bytes.
struct FramingCase {
    std::string name;
    std::optional<descriptor::ReportFraming> layout;
    Bytes sent;
    std::size_t bufferSize;
    Bytes delivered;
};

class ReportFramingTest : public HidrawChannelTest,
                          public testing::WithParamInterface<FramingCase> {};

TEST_P(ReportFramingTest, DeliversReportIdByteFirst) {
    const FramingCase& c = GetParam();
    DeviceStandIn standIn;
    auto channel = channelOn(standIn, c.layout);
    ASSERT_NE(channel, nullptr);
    standIn.send(c.sent);
    // Queued before the first read, so that leftover bytes of a cut report would come out ahead of
    // it.
    standIn.send({0x7E});  // the next report must come whole, not the rest of this one

    Bytes buffer(c.bufferSize, 0xEE);
    const ReadResult first = channel->readReport(buffer, 5s);
    ASSERT_EQ(first.status, ReadStatus::Completed);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(first.bytes)), c.delivered);

    Bytes next(8);
    const ReadResult second = channel->readReport(next, 5s);
    ASSERT_EQ(second.status, ReadStatus::Completed);
    // Without report numbers the channel puts a zero in front, so 0x7E arrives as {0x00, 0x7E}:
    // two bytes, value at index 1. With numbers 0x7E is itself the first byte: one byte, index 0.
    // An unknown layout counts as unnumbered.
    const std::size_t idBytes = c.layout && c.layout->numberedReports ? 0 : 1;
    EXPECT_EQ(second.bytes, 1 + idBytes);
    EXPECT_EQ(next[idBytes], 0x7E);
}

// LongReportTakenWhole sends 1000 bytes into a buffer of 3: the zero ID and two data bytes are
// delivered and the other 998 are dropped, not kept for the next read. EmptyBufferTakesReport
// completes with 0 bytes and still uses up its report.
INSTANTIATE_TEST_SUITE_P(
    Framing, ReportFramingTest,
    testing::Values(
        FramingCase{"UnnumberedGetsZeroId", boardLayout(false), {0x01}, 2, {0x00, 0x01}},
        FramingCase{
            "UnnumberedCutToBuffer", boardLayout(false), {0x01, 0x02, 0x03}, 2, {0x00, 0x01}},
        FramingCase{"NumberedKeepsItsId", boardLayout(true), {0x03, 0xAA}, 2, {0x03, 0xAA}},
        FramingCase{"NumberedCutToBuffer", boardLayout(true), {0x03, 0xAA, 0xBB}, 2, {0x03, 0xAA}},
        FramingCase{"UnknownLayoutTakenAsUnnumbered", std::nullopt, {0x05}, 2, {0x00, 0x05}},
        FramingCase{
            "LongReportTakenWhole", boardLayout(false), Bytes(1000, 0x11), 3, {0x00, 0x11, 0x11}},
        FramingCase{"EmptyBufferTakesReport", boardLayout(false), {0x01}, 0, {}}),
    [](const testing::TestParamInfo<FramingCase>& param) { return param.param.name; });

// The device end stays open and silent, so the only way out of the read is its time limit, which
// must not look like a failure.
TEST_F(HidrawChannelTest, SliceRunsOutWithoutReport) {
    DeviceStandIn standIn;
    auto channel = channelOn(standIn, boardLayout(false));
    Bytes buffer(2);
    EXPECT_EQ(channel->readReport(buffer, 20ms).status, ReadStatus::TimedOut);
}

// If the wake comes before the read has begun, it stays pending and ends the read all the same, so
// the sleep does not decide the result.
TEST_F(HidrawChannelTest, WakeEndsPendingRead) {
    DeviceStandIn standIn;
    auto channel = channelOn(standIn, boardLayout(false));
    auto reader = std::async(std::launch::async, [&] {
        Bytes buffer(2);
        return channel->readReport(buffer, 60s).status;
    });
    std::this_thread::sleep_for(50ms);  // let the read start waiting; either order must work
    channel->wake();
    // The read may last 60 s, longer than the guard, so a lost wake fails here and is not mistaken
    // for a late return. The future's destructor then still waits for the read, which its own
    // limit ends.
    ASSERT_EQ(reader.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(reader.get(), ReadStatus::Woken);
}

// A wake with no reader is remembered, and the first read uses it up; the second read must run out
// its time normally.
TEST_F(HidrawChannelTest, WakeBeforeReadEndsNextReadOnly) {
    DeviceStandIn standIn;
    auto channel = channelOn(standIn, boardLayout(false));
    channel->wake();
    Bytes buffer(2);
    EXPECT_EQ(channel->readReport(buffer, 60s).status, ReadStatus::Woken);
    EXPECT_EQ(channel->readReport(buffer, 20ms).status, ReadStatus::TimedOut);
}

// A stop must not be held up by incoming reports, so the wake is told first. The report is not
// lost: the next read gets it.
TEST_F(HidrawChannelTest, WakeComesBeforeWaitingReportWhichStaysQueued) {
    DeviceStandIn standIn;
    auto channel = channelOn(standIn, boardLayout(false));
    standIn.send({0x01});
    channel->wake();
    Bytes buffer(2);
    EXPECT_EQ(channel->readReport(buffer, 5s).status, ReadStatus::Woken);
    EXPECT_EQ(channel->readReport(buffer, 5s).status, ReadStatus::Completed);
}

// A batch takes what is queued without waiting: reports in order, then nothing; a pending
// wake ends the batch and is left for the read that follows; a device gone is told once.
TEST_F(HidrawChannelTest, TakeQueuedReportNeverWaits) {
    DeviceStandIn standIn;
    auto channel = channelOn(standIn, boardLayout(false));
    Bytes buffer(2);
    // TimedOut from a take means that nothing was queued, not that time went by.
    EXPECT_EQ(channel->takeQueuedReport(buffer).status, ReadStatus::TimedOut);

    standIn.send({0x01});
    standIn.send({0x02});
    for (const std::uint8_t expected : {std::uint8_t{0x01}, std::uint8_t{0x02}}) {
        const ReadResult taken = channel->takeQueuedReport(buffer);
        ASSERT_EQ(taken.status, ReadStatus::Completed);
        EXPECT_EQ(buffer, (Bytes{0x00, expected}));
    }
    EXPECT_EQ(channel->takeQueuedReport(buffer).status, ReadStatus::TimedOut);
    // After a take found nothing, the next read still gets a report that came meanwhile.
    standIn.send({0x03});
    ASSERT_EQ(channel->readReport(buffer, 5s).status, ReadStatus::Completed);
    EXPECT_EQ(buffer, (Bytes{0x00, 0x03}));

    standIn.send({0x04});
    channel->wake();
    // The take sees the wake but leaves it pending, so the read on the next line reports it again
    // and uses it up. Only then does a take reach report 0x04.
    EXPECT_EQ(channel->takeQueuedReport(buffer).status, ReadStatus::Woken);
    EXPECT_EQ(channel->readReport(buffer, 5s).status, ReadStatus::Woken);
    EXPECT_EQ(channel->takeQueuedReport(buffer).status, ReadStatus::Completed);

    standIn.deviceEnd.reset();
    // After the one Failed, further takes say TimedOut as if nothing were queued, while readReport
    // goes on failing. Code that only takes queued reports therefore hears of the loss once.
    EXPECT_EQ(channel->takeQueuedReport(buffer).status, ReadStatus::Failed);
    EXPECT_EQ(channel->takeQueuedReport(buffer).status, ReadStatus::TimedOut);
    EXPECT_EQ(channel->readReport(buffer, 10ms).status, ReadStatus::Failed);
}

// The hang-up must end a read that is already waiting, long before its 60 s are over.
TEST_F(HidrawChannelTest, DeviceGoneDuringReadFails) {
    DeviceStandIn standIn;
    auto channel = channelOn(standIn, boardLayout(false));
    auto reader = std::async(std::launch::async, [&] {
        Bytes buffer(2);
        return channel->readReport(buffer, 60s).status;
    });
    std::this_thread::sleep_for(50ms);
    standIn.deviceEnd.reset();
    ASSERT_EQ(reader.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(reader.get(), ReadStatus::Failed);
}

// Closing the device end leaves sent reports in the socket's queue, so the channel has to drain
// them before it tells of the loss.
TEST_F(HidrawChannelTest, ReportsSentBeforeUnplugStillArriveThenReadsFail) {
    DeviceStandIn standIn;
    auto channel = channelOn(standIn, boardLayout(false));
    standIn.send({0x01});
    standIn.deviceEnd.reset();
    Bytes buffer(2);
    EXPECT_EQ(channel->readReport(buffer, 5s).status, ReadStatus::Completed);
    EXPECT_EQ(channel->readReport(buffer, 5s).status, ReadStatus::Failed);
    // A gone device fails every later read too, and a stop still wakes the reader at once.
    EXPECT_EQ(channel->readReport(buffer, 10ms).status, ReadStatus::Failed);
    channel->wake();
    EXPECT_EQ(channel->readReport(buffer, 60s).status, ReadStatus::Woken);
}

// The leading zero goes out as part of the report: two bytes in, two bytes at the device. Starting
// written at 99 shows that the call sets it.
TEST_F(HidrawChannelTest, WritePassesBytesUnchanged) {
    DeviceStandIn standIn;
    auto channel = channelOn(standIn, boardLayout(false));
    const Bytes report = {0x00, 0x04};
    std::uint32_t written = 99;
    ASSERT_TRUE(channel->writeReport(report, written));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(standIn.receive(), report);
}

// Depends on SIGPIPE being ignored in SetUpTestSuite; otherwise the write would end the test
// process. The count must be set to 0 on failure, not left at 99.
TEST_F(HidrawChannelTest, WriteToGoneDeviceFails) {
    DeviceStandIn standIn;
    auto channel = channelOn(standIn, boardLayout(false));
    standIn.deviceEnd.reset();
    std::uint32_t written = 99;
    EXPECT_FALSE(channel->writeReport(Bytes{0x00, 0x04}, written));
    EXPECT_EQ(written, 0u);
}

// With an empty descriptor the channel still answers from the attributes and layout given to make.
// Reads and writes fail, and strings are refused because there is no source.
TEST_F(HidrawChannelTest, QueryOnlyChannelAnswersQueriesButMovesNoReports) {
    auto channel = HidrawChannel::make(UniqueFd{}, DeviceAttributes{0x1209, 0x0001, 0x0100},
                                       boardLayout(false), nullptr);
    ASSERT_NE(channel, nullptr);
    DeviceAttributes attributes;
    ASSERT_TRUE(channel->readAttributes(attributes));
    EXPECT_EQ(attributes.VendorID, 0x1209);
    EXPECT_EQ(attributes.ProductID, 0x0001);
    EXPECT_EQ(attributes.VersionNumber, 0x0100);
    DeviceCaps caps;
    ASSERT_TRUE(channel->readCaps(caps));
    EXPECT_EQ(caps.InputReportByteLength, 2);
    EXPECT_EQ(caps.OutputReportByteLength, 2);

    Bytes buffer(2);
    EXPECT_EQ(channel->readReport(buffer, 10ms).status, ReadStatus::Failed);
    std::uint32_t written = 0;
    EXPECT_FALSE(channel->writeReport(Bytes{0x00, 0x00}, written));
    std::vector<char16_t> text(kStringBufferChars);
    EXPECT_EQ(channel->readString({StringKind::Manufacturer, 0}, text), StringStatus::Refused);
}

// Values that were not known at creation make the query return false; the channel itself can still
// be made.
TEST_F(HidrawChannelTest, UnknownAttributesAndLayoutFailTheirReads) {
    auto channel = HidrawChannel::make(UniqueFd{}, std::nullopt, std::nullopt, nullptr);
    DeviceAttributes attributes;
    DeviceCaps caps;
    EXPECT_FALSE(channel->readAttributes(attributes));
    EXPECT_FALSE(channel->readCaps(caps));
}

// Records the index it is asked for and writes one unit, so the caller's buffer must not be empty.
class FixedStrings final : public StringSource {
public:
    StringStatus readString(StringRequest request, std::span<char16_t> buffer) override {
        lastIndex = request.index;
        buffer[0] = u'X';
        return StringStatus::Answered;
    }
    int lastIndex = -1;
};

TEST_F(HidrawChannelTest, StringRequestsGoToTheStringSource) {
    auto strings = std::make_unique<FixedStrings>();
    // Taken before the move, as strings is null afterwards. It may be used only while the channel,
    // which takes over the source, is alive.
    FixedStrings* source = strings.get();
    auto channel = HidrawChannel::make(UniqueFd{}, std::nullopt, std::nullopt, std::move(strings));
    std::vector<char16_t> text(kStringBufferChars);
    ASSERT_EQ(channel->readString({StringKind::Indexed, 86}, text), StringStatus::Answered);
    EXPECT_EQ(source->lastIndex, 86);
    EXPECT_EQ(text[0], u'X');
}

}  // namespace
}  // namespace hid::hidraw
