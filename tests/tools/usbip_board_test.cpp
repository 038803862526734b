// The USB/IP board's own coding, on the host: the messages vhci_hcd exchanges with it, the
// descriptors and other control answers it gives, and how its fault is chosen.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <variant>
#include <vector>

#include "board/dorlit_board.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/board_options.h"
#include "tools/virtual_board/control_command.h"
#include "tools/virtual_board/usb_control_endpoint.h"
#include "tools/virtual_board/usb_descriptors.h"
#include "tools/virtual_board/usbip_message.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace usbip = vboard::usbip;

// A 48-byte request header: command, seqnum, devid, direction, endpoint, then five words of the
// command, then the setup packet.
Bytes header(std::uint32_t command, std::uint32_t seqnum, std::uint32_t direction,
             std::uint32_t endpoint, std::vector<std::uint32_t> words, Bytes setup = Bytes(8)) {
    // Ten words of 4 bytes and the 8-byte setup packet make up the 48 bytes. The default setup is
    // eight zeros, for messages that are no control request.
    Bytes bytes;
    // Writes the highest byte first, as USB/IP header fields are big-endian: 7 goes out as 00 00
    // 00 07. The setup packet doesn't pass through here, because its bytes are given in wire order
    // already.
    const auto put = [&](std::uint32_t v) {
        bytes.insert(bytes.end(),
                     {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                      static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
    };
    for (const std::uint32_t word : {command, seqnum, 0x00010002U, direction, endpoint}) {
        put(word);
    }
    // Callers name only the words they care about, and the rest become zero: {0, 8} means flags 0
    // and length 8, then zeros for start frame, packet count and interval. A sixth word would be
    // dropped, which keeps the setup packet at byte 40.
    words.resize(5);
    for (const std::uint32_t word : words) {
        put(word);
    }
    bytes.insert(bytes.end(), setup.begin(), setup.end());
    return bytes;
}

// The left side is a copy, so kSubmitIn + kSubmitIn gives 96 bytes and leaves the constant as it
// was.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// GET_DESCRIPTOR for the device descriptor, in wire order. The 16-bit fields have their low byte
// first: 00 01 is wValue 0x0100, and 12 00 is wLength 18.
const Bytes kGetDevice{0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x12, 0x00};

// `used` counts for kinds 1 and 2 only. Rows for incomplete and malformed input give 0 there, and
// it isn't compared.
struct Decoding {
    const char* what;
    Bytes bytes;
    std::size_t kind;  // index in usbip::Message: 0 incomplete, 1 submit, 2 unlink, 3 malformed
    std::size_t used;
};

// GoogleTest prints a failed parameter through this operator; without it the output would be the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Decoding& decoding) {
    return out << decoding.what;
}

class UsbipDecoding : public ::testing::TestWithParam<Decoding> {};

TEST_P(UsbipDecoding, TakesWholeMessagesOnly) {
    std::size_t used = 0;
    const usbip::Message message = usbip::decodeMessage(GetParam().bytes, used);
    // The index stands for the type held, so these rows depend on the order of the types in
    // usbip::Message.
    EXPECT_EQ(message.index(), GetParam().kind);
    // `used` tells where the next message starts: with two requests in a row it must be 48, not
    // 96.
    if (GetParam().kind == 1 || GetParam().kind == 2) {
        EXPECT_EQ(used, GetParam().used);
    }
}

// An IN request names the length it wants, here 18, but carries no data, so the header is the
// whole message.
const Bytes kSubmitIn = header(1, 7, 1, 0, {0, 18, 0, 0, 0}, kGetDevice);
// An OUT request has its data behind the header: length 1 makes 48 + 1 = 49 bytes. The packet
// count 0xFFFFFFFF is -1, which like 0 is taken as a transfer that isn't isochronous.
const Bytes kSubmitOut = header(1, 8, 0, 1, {0, 1, 0, 0xFFFFFFFF, 4}) + Bytes{0x5A};

// Incomplete and malformed differ in whether more bytes can help. A message one byte short becomes
// whole with the next byte, while a bad direction or endpoint stays wrong whatever follows. The
// OUT transfer that is too long must be refused from its header alone: the row has none of its
// data, and calling it incomplete would mean waiting for it.
INSTANTIATE_TEST_SUITE_P(
    Messages, UsbipDecoding,
    ::testing::Values(
        Decoding{"empty", {}, 0, 0},
        Decoding{"header cut short", Bytes(kSubmitIn.begin(), kSubmitIn.end() - 1), 0, 0},
        Decoding{"control IN request", kSubmitIn, 1, 48},
        Decoding{"control IN with the next message behind it", kSubmitIn + kSubmitIn, 1, 48},
        Decoding{"interrupt OUT with its byte", kSubmitOut, 1, 49},
        Decoding{"interrupt OUT whose data is still coming",
                 Bytes(kSubmitOut.begin(), kSubmitOut.end() - 1), 0, 0},
        Decoding{"unlink", header(2, 9, 0, 0, {7}), 2, 48},
        Decoding{"a reply sent the wrong way", header(3, 1, 0, 0, {}), 3, 0},
        Decoding{"direction neither in nor out", header(1, 1, 2, 0, {0, 0}), 3, 0},
        Decoding{"endpoint past 15", header(1, 1, 1, 16, {0, 8}), 3, 0},
        Decoding{"isochronous packets", header(1, 1, 1, 2, {0, 8, 0, 3}), 3, 0},
        Decoding{"OUT transfer longer than the board takes",
                 header(1, 1, 0, 1, {0, usbip::kLongestOutTransfer + 1}), 3, 0}));

TEST(UsbipFields, RequestFieldsAreBigEndianAndSetupLittleEndian) {
    std::size_t used = 0;
    const auto message = usbip::decodeMessage(kSubmitIn, used);
    // A reference into `message`, which therefore has to stay alive while the fields are read.
    // std::get throws if decoding gave another type, and that fails the test.
    const auto& submit = std::get<usbip::Submit>(message);
    EXPECT_EQ(submit.seqnum, 7U);
    EXPECT_EQ(submit.direction, usbip::kDirectionIn);
    EXPECT_EQ(submit.transferLength, 18U);
    EXPECT_EQ(submit.setup.requestType, 0x80);
    EXPECT_EQ(submit.setup.request, 0x06);
    // The wire bytes are 00 01; read big-endian like the header they would give 0x0001.
    EXPECT_EQ(submit.setup.value, 0x0100);
    EXPECT_EQ(submit.setup.length, 18);

    // Copied, not bound to a reference into the message: decodeMessage() returns a temporary that
    // is gone at the end of this statement.
    const auto out = std::get<usbip::Submit>(usbip::decodeMessage(kSubmitOut, used));
    EXPECT_EQ(out.endpoint, 1U);
    EXPECT_EQ(out.outData, Bytes{0x5A});

    // The first word after the five common ones is the seqnum of the request to cancel: 9 is the
    // unlink's own number, 7 its victim's.
    EXPECT_EQ(std::get<usbip::Unlink>(usbip::decodeMessage(header(2, 9, 0, 0, {7}), used)).victim,
              7U);
}

TEST(UsbipReplies, CarryStatusLengthAndData) {
    // The four bytes of the seqnum all differ, as do the two data bytes, so a wrong byte order
    // can't pass. The size is 48 for the header and 2 for the data.
    const Bytes reply = usbip::encodeSubmitReply(0x01020304, -EPIPE, 2, Bytes{0xAA, 0xBB});
    ASSERT_EQ(reply.size(), 50U);
    // Command 3 is the reply to a submit. The seqnum comes back as given, which is how the host
    // matches a reply to its request.
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 8), (Bytes{0, 0, 0, 3, 0x01, 0x02, 0x03, 0x04}));
    // The status stands at byte 20, after the five common words, and the length moved at byte 24.
    // EPIPE is 32 on Linux, and -32 as a 32-bit word is 0xFFFFFFE0.
    EXPECT_EQ(Bytes(reply.begin() + 20, reply.begin() + 28),
              (Bytes{0xFF, 0xFF, 0xFF, 0xE0, 0, 0, 0, 2}));  // -32, then 2 bytes moved
    EXPECT_EQ(Bytes(reply.end() - 2, reply.end()), (Bytes{0xAA, 0xBB}));

    const Bytes unlink = usbip::encodeUnlinkReply(9, -ECONNRESET);
    // An unlink reply has no data and little to say, yet it fills the full 48 bytes, since USB/IP
    // headers have one fixed size.
    ASSERT_EQ(unlink.size(), 48U);
    EXPECT_EQ(unlink[3], 4);
    // ECONNRESET is 104 on Linux, and -104 as a 32-bit word is 0xFFFFFF98.
    EXPECT_EQ(Bytes(unlink.begin() + 20, unlink.begin() + 24), (Bytes{0xFF, 0xFF, 0xFF, 0x98}));
}

// `sent` is the smallest of the 8 bytes there are, the transfer length and, on endpoint 0,
// wLength. For "control IN, wLength shorter" that is the least of 8, 64 and 4, so 4.
struct DataReply {
    const char* what;
    std::uint32_t endpoint;
    std::uint32_t transferLength;
    std::uint16_t setupLength;  // endpoint 0 only
    std::size_t sent;           // of the answer's 8 bytes
};

// Whatever the board has to send, the answer is never longer than the host asked for: an
// interrupt IN request waiting for a longer report, a descriptor longer than wLength.
TEST(UsbipReplies, AreCutToWhatTheHostAskedFor) {
    const Bytes answer = {1, 2, 3, 4, 5, 6, 7, 8};
    // The interrupt rows leave wLength at 0 and the second still expects all 8 bytes: outside
    // endpoint 0 the setup packet must not limit the answer.
    const DataReply cases[] = {
        {"interrupt IN, buffer shorter than the report", 1, 2, 0, 2},
        {"interrupt IN, buffer longer than the report", 1, 64, 0, 8},
        {"interrupt IN, no buffer", 1, 0, 0, 0},
        {"control IN, wLength shorter", 0, 64, 4, 4},
        {"control IN, buffer shorter than wLength", 0, 3, 64, 3},
        {"control IN, both longer", 0, 255, 255, 8},
    };
    for (const DataReply& c : cases) {
        usbip::Submit submit;
        submit.seqnum = 5;
        submit.direction = usbip::kDirectionIn;
        submit.endpoint = c.endpoint;
        submit.transferLength = c.transferLength;
        submit.setup.length = c.setupLength;
        const Bytes reply = usbip::encodeDataReply(submit, answer);
        // ASSERT, because the lines below index byte 27 and step over the header, which needs a
        // reply of at least that size.
        ASSERT_EQ(reply.size(), usbip::kHeaderSize + c.sent) << c.what;
        EXPECT_EQ(reply[27], c.sent) << c.what;  // the actual length's low byte
        // A cut takes bytes off the end, so what is left must equal the front of the answer.
        EXPECT_EQ(Bytes(reply.begin() + usbip::kHeaderSize, reply.end()),
                  Bytes(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(c.sent)))
            << c.what;
    }
}

// Only the front of an answer is given, enough to tell its length, type and first fields; bytes
// after that aren't compared.
struct DescriptorAsk {
    const char* what;
    usbip::SetupPacket setup;
    Bytes starts;  // the answer's first bytes; empty: the board stalls
};

std::ostream& operator<<(std::ostream& out, const DescriptorAsk& ask) {
    return out << ask.what;
}

class BoardDescriptors : public ::testing::TestWithParam<DescriptorAsk> {};

TEST_P(BoardDescriptors, AnswerWhatTheHostAsksFor) {
    const auto answer = vboard::usb::descriptorFor(vboard::dorlitBoard(), GetParam().setup);
    // An empty `starts` marks a stall, so the test returns here before the answer is dereferenced.
    // A row therefore can't expect an answer of zero bytes.
    if (GetParam().starts.empty()) {
        EXPECT_FALSE(answer.has_value());
        return;
    }
    ASSERT_TRUE(answer.has_value());
    // Checked first because the comparison forms an iterator starts.size() bytes into the answer.
    ASSERT_GE(answer->size(), GetParam().starts.size());
    EXPECT_EQ(Bytes(answer->begin(),
                    answer->begin() + static_cast<std::ptrdiff_t>(GetParam().starts.size())),
              GetParam().starts);
}

// A standard request to the device as a whole, with data going to the host. The report
// descriptor's row has 0x81 instead, because that descriptor is asked of the interface.
constexpr std::uint8_t kStdIn = 0x80;
// wValue holds the descriptor type in its high byte and the index in its low byte, so 0x0303 is
// string 3. The configuration's 41 bytes are 9 for itself, 9 for the interface, 9 for the HID
// descriptor and 7 for each of the two endpoints. A string's first byte counts 2 bytes of head and
// 2 per UTF-16 unit, so the manufacturer's 16 means 7 units.
INSTANTIATE_TEST_SUITE_P(
    Dorlit, BoardDescriptors,
    ::testing::Values(
        DescriptorAsk{"device: the board's IDs",
                      {kStdIn, 6, 0x0100, 0, 18},
                      {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0xCC, 0x04, 0x35, 0x12, 0x00, 0x01}},
        DescriptorAsk{"configuration: one HID interface, two endpoints",
                      {kStdIn, 6, 0x0200, 0, 255},
                      {9, 2, 41, 0, 1, 1}},
        DescriptorAsk{"languages: English (US)", {kStdIn, 6, 0x0300, 0, 255}, {4, 3, 0x09, 0x04}},
        DescriptorAsk{"manufacturer", {kStdIn, 6, 0x0301, 0x0409, 255}, {16, 3, 'T', 0, 'o', 0}},
        DescriptorAsk{"serial number", {kStdIn, 6, 0x0303, 0x0409, 255}, {24, 3, 'D', 0}},
        DescriptorAsk{"interface name at its own index",
                      {kStdIn, 6, 0x0300 | board::kInterfaceStringIndex, 0x0409, 255},
                      {42, 3, 'D', 0}},
        DescriptorAsk{"a string index the board lacks", {kStdIn, 6, 0x0309, 0x0409, 255}, {}},
        DescriptorAsk{
            "report descriptor from the interface",
            {0x81, 6, 0x2200, 0, 255},
            Bytes(board::reportDescriptor().begin(), board::reportDescriptor().begin() + 2)},
        DescriptorAsk{"device qualifier: none on this board", {kStdIn, 6, 0x0600, 0, 10}, {}},
        DescriptorAsk{"a request that is not GET_DESCRIPTOR", {kStdIn, 0, 0, 0, 2}, {}}));

// "D", a katakana, U+1F600: one unit, one unit, a surrogate pair.
TEST(BoardDescriptors, CarryStringsAsUtf16) {
    vboard::BoardIdentity identity = vboard::dorlitBoard();
    // The name is given in UTF-8, with 1, 3 and 4 bytes for its three characters. The product is
    // string 2, hence the 0x0302 in the requests below.
    identity.product = "D\xE3\x83\x89\xF0\x9F\x98\x80";
    const auto answer = vboard::usb::descriptorFor(identity, {kStdIn, 6, 0x0302, 0x0409, 255});
    ASSERT_TRUE(answer.has_value());
    // The length is 2 + 2 * 4 units = 10. Units go out low byte first: U+30C9 as C9 30, and
    // U+1F600 as the pair D83D DE00, so 3D D8 00 DE.
    EXPECT_EQ(*answer, (Bytes{10, 3, 'D', 0, 0xC9, 0x30, 0x3D, 0xD8, 0x00, 0xDE}));

    // 125 units, then a pair that would end past the 126 the length byte allows: it goes whole.
    identity.product = std::string(125, 'x') + "\xF0\x9F\x98\x80";
    const auto cut = vboard::usb::descriptorFor(identity, {kStdIn, 6, 0x0302, 0x0409, 255});
    ASSERT_TRUE(cut.has_value());
    // 126 units give 2 + 2 * 126 = 254, which fits in the length byte; 127 give 256, which
    // doesn't. With the pair the name has 127, so the pair is dropped and 252 bytes stay. Filling
    // the one free unit with half a pair would leave text that isn't valid UTF-16.
    EXPECT_EQ(cut->size(), 2u + 2 * 125);
    EXPECT_EQ(cut->front(), 2 + 2 * 125);
}

// `data` is compared only when `kind` is Data, so the other rows leave it empty. `event` tells
// whether there is a text for the session, not what it says.
struct ControlAsk {
    const char* what;
    usbip::SetupPacket setup;
    Bytes outData;
    vboard::BoardFault fault;
    vboard::ControlAnswer::Kind kind;
    Bytes data;          // what a Data answer sends
    Bytes outputReport;  // empty: none taken
    bool event;          // whether the session hears of it
};

std::ostream& operator<<(std::ostream& out, const ControlAsk& ask) {
    return out << ask.what;
}

// One request to a fresh endpoint of the board `identity`.
void expectAnswer(const vboard::BoardIdentity& identity, const ControlAsk& ask) {
    // Nothing carries over from one row to the next, so a row that gets a report finds it as it is
    // before any set or input.
    vboard::UsbControlEndpoint endpoint(identity);
    // Only the setup packet and the OUT data are filled in. Seqnum, endpoint and transfer length
    // keep their defaults, as the rows judge what is answered and not how it is put on the wire.
    usbip::Submit submit;
    submit.setup = ask.setup;
    submit.outData = ask.outData;
    const vboard::ControlAnswer answer = endpoint.answer(submit, ask.fault);
    EXPECT_EQ(answer.kind, ask.kind);
    if (ask.kind == vboard::ControlAnswer::Kind::Data) {
        EXPECT_EQ(answer.data, ask.data);
    }
    // A missing output report is compared as empty bytes. With numbered reports the bytes taken
    // include the ID in front, as in {0x02, 0xAA, 0xBB}.
    EXPECT_EQ(answer.outputReport ? answer.outputReport->wireBytes : Bytes{}, ask.outputReport);
    EXPECT_EQ(!answer.event.empty(), ask.event) << answer.event;
}

class BoardControlRequests : public ::testing::TestWithParam<ControlAsk> {};

TEST_P(BoardControlRequests, AnswerAsTheFirmwareDoes) {
    expectAnswer(vboard::dorlitBoard(), GetParam());
}

using Kind = vboard::ControlAnswer::Kind;
using vboard::BoardFault;
// Class requests to an interface, 0x21 with data from the host and 0xA1 with data to it. The board
// goes by type and code together: code 0x0A is SET_IDLE with 0x21, but is stalled with 0x00.
constexpr std::uint8_t kClassOut = 0x21;
constexpr std::uint8_t kClassIn = 0xA1;
// Asks for string 3, the serial number. The same request runs under two faults that touch strings
// and one that doesn't, so the fault alone makes the difference.
const usbip::SetupPacket kGetSerial{kStdIn, 6, 0x0303, 0x0409, 255};
// In GET_REPORT and SET_REPORT the high byte of wValue is the report type, 1 input, 2 output and 3
// feature, and the low byte is the ID, 0 where reports have no numbers. Hold leaves the request
// without an answer, while Stall refuses it. The session hears of a string fault and of a refused
// report request, but not of held output or of a request the board doesn't know.
INSTANTIATE_TEST_SUITE_P(
    Dorlit, BoardControlRequests,
    ::testing::Values(ControlAsk{"SET_REPORT takes the output report",
                                 {kClassOut, 0x09, 0x0200, 0, 1},
                                 {0x5A},
                                 BoardFault::Good,
                                 Kind::Acknowledge,
                                 {},
                                 {0x5A},
                                 false},
                      ControlAsk{"SET_REPORT held while output is never taken",
                                 {kClassOut, 0x09, 0x0200, 0, 1},
                                 {0x5A},
                                 BoardFault::OutputNeverTaken,
                                 Kind::Hold,
                                 {},
                                 {},
                                 false},
                      ControlAsk{"GET_REPORT before any input: zeros of the report's length",
                                 {kClassIn, 0x01, 0x0100, 0, 1},
                                 {},
                                 BoardFault::Good,
                                 Kind::Data,
                                 {0x00},
                                 {},
                                 false},
                      ControlAsk{"GET_REPORT of a feature report the board does not have",
                                 {kClassIn, 0x01, 0x0300, 0, 1},
                                 {},
                                 BoardFault::Good,
                                 Kind::Stall,
                                 {},
                                 {},
                                 true},
                      ControlAsk{"SET_IDLE",
                                 {kClassOut, 0x0A, 0, 0, 0},
                                 {},
                                 BoardFault::Good,
                                 Kind::Acknowledge,
                                 {},
                                 {},
                                 false},
                      ControlAsk{"SET_CONFIGURATION",
                                 {0x00, 0x09, 1, 0, 0},
                                 {},
                                 BoardFault::Good,
                                 Kind::Acknowledge,
                                 {},
                                 {},
                                 false},
                      ControlAsk{"CLEAR_FEATURE to an endpoint",
                                 {0x02, 0x01, 0, 0x81, 0},
                                 {},
                                 BoardFault::Good,
                                 Kind::Acknowledge,
                                 {},
                                 {},
                                 false},
                      ControlAsk{"SET_IDLE's code to the device is no request the board knows",
                                 {0x00, 0x0A, 0, 0, 0},
                                 {},
                                 BoardFault::Good,
                                 Kind::Stall,
                                 {},
                                 {},
                                 false},
                      ControlAsk{"GET_STATUS",
                                 {kStdIn, 0x00, 0, 0, 2},
                                 {},
                                 BoardFault::Good,
                                 Kind::Data,
                                 {0, 0},
                                 {},
                                 false},
                      ControlAsk{"GET_CONFIGURATION",
                                 {kStdIn, 0x08, 0, 0, 1},
                                 {},
                                 BoardFault::Good,
                                 Kind::Data,
                                 {1},
                                 {},
                                 false},
                      ControlAsk{"an unknown IN request stalls",
                                 {0xC0, 0x33, 0, 0, 4},
                                 {},
                                 BoardFault::Good,
                                 Kind::Stall,
                                 {},
                                 {},
                                 false},
                      ControlAsk{"a string left unanswered",
                                 kGetSerial,
                                 {},
                                 BoardFault::StringsNeverAnswered,
                                 Kind::Hold,
                                 {},
                                 {},
                                 true},
                      ControlAsk{"a string stalled",
                                 kGetSerial,
                                 {},
                                 BoardFault::StringsStalled,
                                 Kind::Stall,
                                 {},
                                 {},
                                 true},
                      ControlAsk{
                          "other faults leave strings alone",
                          kGetSerial,
                          {},
                          BoardFault::OutputNeverTaken,
                          Kind::Data,
                          vboard::usb::descriptorFor(vboard::dorlitBoard(), kGetSerial).value(),
                          {},
                          false}));

// The board with tests/tools/descriptors/numbered-reports.hex: input report 1 of 4 data bytes,
// output 2 of 2, feature 3 of 3.
vboard::BoardIdentity numberedBoard() {
    // Starts from the usual board, so that only the reports differ and the same requests can be
    // compared between the two.
    vboard::BoardIdentity identity = vboard::dorlitBoard();
    identity.reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26,
                                 0xFF, 0x00, 0x75, 0x08, 0x85, 0x01, 0x09, 0x02, 0x95, 0x04,
                                 0x81, 0x02, 0x85, 0x02, 0x09, 0x03, 0x95, 0x02, 0x91, 0x02,
                                 0x85, 0x03, 0x09, 0x04, 0x95, 0x03, 0xB1, 0x02, 0xC0};
    // This and the length below have to agree with the descriptor: it gives its reports IDs, and
    // its input report has 4 data bytes, which makes 5 with the ID in front.
    identity.numberedReports = true;
    identity.reportLength = 5;
    return identity;
}

// A suite of its own, because GoogleTest runs each set of rows through each parameterised test of
// its suite. Under BoardControlRequests these rows would also be put to the board without report
// IDs.
class NumberedReportRequests : public ::testing::TestWithParam<ControlAsk> {};

TEST_P(NumberedReportRequests, AnswerByTheDescriptorsReports) {
    expectAnswer(numberedBoard(), GetParam());
}

// With numbered reports the ID stands in the low byte of wValue and again as the first data byte,
// and it counts in the length: feature 3 with 3 bytes takes 4 on the wire. {0x03, 1, 2, 3, 4} has
// four bytes after the ID, one too many, and is stalled. A feature report that is set shows up as
// an event, while an output report is handed on with its ID and raises none. In 0x0003 the type is
// 0, which is reserved.
INSTANTIATE_TEST_SUITE_P(
    Numbered, NumberedReportRequests,
    ::testing::Values(ControlAsk{"SET_REPORT of a feature report is said",
                                 {kClassOut, 0x09, 0x0303, 0, 4},
                                 {0x03, 0x11, 0x22, 0x33},
                                 BoardFault::Good,
                                 Kind::Acknowledge,
                                 {},
                                 {},
                                 true},
                      ControlAsk{
                          "GET_REPORT of a feature report before any set: its ID, then zeros",
                          {kClassIn, 0x01, 0x0303, 0, 4},
                          {},
                          BoardFault::Good,
                          Kind::Data,
                          {0x03, 0x00, 0x00, 0x00},
                          {},
                          false},
                      ControlAsk{"GET_REPORT of an undefined feature report stalls",
                                 {kClassIn, 0x01, 0x0307, 0, 4},
                                 {},
                                 BoardFault::Good,
                                 Kind::Stall,
                                 {},
                                 {},
                                 true},
                      ControlAsk{"SET_REPORT of a feature report longer than its own stalls",
                                 {kClassOut, 0x09, 0x0303, 0, 5},
                                 {0x03, 1, 2, 3, 4},
                                 BoardFault::Good,
                                 Kind::Stall,
                                 {},
                                 {},
                                 true},
                      ControlAsk{"SET_REPORT of an output report is taken as an interrupt OUT one",
                                 {kClassOut, 0x09, 0x0202, 0, 3},
                                 {0x02, 0xAA, 0xBB},
                                 BoardFault::Good,
                                 Kind::Acknowledge,
                                 {},
                                 {0x02, 0xAA, 0xBB},
                                 false},
                      ControlAsk{"GET_REPORT of an input report before any is sent",
                                 {kClassIn, 0x01, 0x0101, 0, 5},
                                 {},
                                 BoardFault::Good,
                                 Kind::Data,
                                 {0x01, 0x00, 0x00, 0x00, 0x00},
                                 {},
                                 false},
                      ControlAsk{"SET_REPORT of an input report stalls",
                                 {kClassOut, 0x09, 0x0101, 0, 5},
                                 {0x01, 1, 2, 3, 4},
                                 BoardFault::Good,
                                 Kind::Stall,
                                 {},
                                 {},
                                 true},
                      ControlAsk{"GET_REPORT of a reserved type stalls",
                                 {kClassIn, 0x01, 0x0003, 0, 4},
                                 {},
                                 BoardFault::Good,
                                 Kind::Stall,
                                 {},
                                 {},
                                 true}));

// Set, then get: the value comes back, cut to what the host asked for.
TEST(NumberedReportRequests, GetAfterSetReturnsItCutToTheLengthAsked) {
    const vboard::BoardIdentity identity = numberedBoard();
    // One endpoint for the whole test, unlike in expectAnswer(), since the value set here has to
    // be there for the gets that follow.
    vboard::UsbControlEndpoint endpoint(identity);
    usbip::Submit set;
    set.setup = {kClassOut, 0x09, 0x0303, 0, 4};
    set.outData = {0x03, 0x11, 0x22, 0x33};
    // The first data byte is taken as the ID and not as part of the value, so the text names
    // report 03 and lists three bytes.
    EXPECT_EQ(endpoint.answer(set, BoardFault::Good).event, "feature report 03: 11 22 33");
    usbip::Submit get;
    get.setup = {kClassIn, 0x01, 0x0303, 0, 4};
    get.transferLength = 4;
    EXPECT_EQ(endpoint.answer(get, BoardFault::Good).data, (Bytes{0x03, 0x11, 0x22, 0x33}));
    // The transfer length stays at 4, so it is wLength alone that cuts the reply.
    get.setup.length = 2;
    const Bytes reply = usbip::encodeDataReply(get, endpoint.answer(get, BoardFault::Good).data);
    // The cut counts the ID as well: of the two bytes left one is the ID and only one is data.
    EXPECT_EQ(Bytes(reply.end() - 2, reply.end()), (Bytes{0x03, 0x11}));
    EXPECT_EQ(reply.size(), 48u + 2u);

    // The ID is passed apart from the data here. The answer below puts it in front again, so 4
    // bytes noted come back as 5.
    endpoint.noteInput(1, Bytes{0xA1, 0xA2, 0xA3, 0xA4});
    get.setup = {kClassIn, 0x01, 0x0101, 0, 5};
    get.transferLength = 5;
    EXPECT_EQ(endpoint.answer(get, BoardFault::Good).data, (Bytes{0x01, 0xA1, 0xA2, 0xA3, 0xA4}));
}

TEST(BoardControlRequests, GetReportAnswersWithTheLastInput) {
    const vboard::BoardIdentity identity = vboard::dorlitBoard();
    vboard::UsbControlEndpoint endpoint(identity);
    // Without this call the same request is answered with 0x00, as the table above has it. These
    // reports have no numbers, so the ID is 0 and no ID byte comes before the data.
    endpoint.noteInput(0, Bytes{0x01});
    usbip::Submit submit;
    submit.setup = {kClassIn, 0x01, 0x0100, 0, 1};
    EXPECT_EQ(endpoint.answer(submit, BoardFault::Good).data, Bytes{0x01});
}

TEST(BoardFaultChoice, OptionsAndCommandsNameTheSameFaults) {
    std::string error;
    const auto options =
        vboard::parseBoardOptions({"--transport", "usbip", "--fault", "strings-stalled"}, error);
    // Ends the test if parsing failed, since the next lines dereference the options; the parser's
    // own text is then shown.
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->transport, vboard::TransportKind::Usbip);
    EXPECT_EQ(options->fault, vboard::BoardFault::StringsStalled);
    EXPECT_FALSE(vboard::parseBoardOptions({"--fault", "sometimes"}, error).has_value());
    // The message for an unknown fault names ones that exist, so a valid name is looked for in it
    // and not the rejected word.
    EXPECT_NE(error.find("output-never-taken"), std::string::npos);
    // Only USB/IP answers strings itself; the gadget can only leave its output unread.
    EXPECT_FALSE(vboard::parseBoardOptions({"--fault", "strings-stalled"}, error).has_value());
    EXPECT_TRUE(
        vboard::parseBoardOptions({"--transport", "gadget", "--fault", "output-never-taken"}, error)
            .has_value());

    const vboard::Command command = vboard::parseCommandLine("fault strings-never-answered");
    EXPECT_EQ(command.kind, vboard::CommandKind::Fault);
    EXPECT_EQ(command.fault, vboard::BoardFault::StringsNeverAnswered);
    // The command takes exactly one fault name: with none, or with a word after it, the line is
    // Invalid.
    EXPECT_EQ(vboard::parseCommandLine("fault").kind, vboard::CommandKind::Invalid);
    EXPECT_EQ(vboard::parseCommandLine("fault good extra").kind, vboard::CommandKind::Invalid);
}

// Rows for valid and blank lines leave `error` empty and it is still compared, so a command that
// is taken must not carry a message.
struct ControlLine {
    hid::SplitLine line;
    vboard::CommandKind kind;
    Bytes bytes;        // Input only
    std::string error;  // Invalid only: the whole message
};

// The board's line commands, and what it answers to lines it cannot take: an error that quotes
// at most 80 characters of the line, never the whole of it.
TEST(ControlLines, AreTakenOrRefusedWithAShortQuote) {
    using vboard::CommandKind;
    // Well over the 80 characters an error may quote, so the messages that quote it show 80 of the
    // 200 and then three dots.
    const std::string longWord(200, 'z');
    const std::string quotedWord = std::string(80, 'z') + "...";
    // An error quotes the part at fault: "input " is left out when its argument is no hex byte.
    // One digit is enough for a byte, so 1 gives 0x01, but 100 is refused. The last row has only
    // 200 characters, yet is refused as longer than 16384 bytes: the `true` beside the text
    // decides that, not the length of the text.
    const ControlLine cases[] = {
        {{"press"}, CommandKind::Press, {}, ""},
        {{"  release\r"}, CommandKind::Release, {}, ""},
        {{"input 80 1 ff"}, CommandKind::Input, {0x80, 0x01, 0xFF}, ""},
        {{""}, CommandKind::None, {}, ""},
        {{"input"}, CommandKind::Invalid, {}, "input needs at least one hex byte"},
        {{"input 80 100"}, CommandKind::Invalid, {}, "not a hex byte: 100"},
        {{"input " + longWord}, CommandKind::Invalid, {}, "not a hex byte: " + quotedWord},
        {{longWord}, CommandKind::Invalid, {}, "unknown command: " + quotedWord + " (try help)"},
        {{"jump\x1b[2J"}, CommandKind::Invalid, {}, "unknown command: jump?[2J (try help)"},
        {{"quit " + longWord},
         CommandKind::Invalid,
         {},
         "unexpected text after the command: " + quotedWord},
        {{longWord, true},
         CommandKind::Invalid,
         {},
         "line longer than 16384 bytes refused: " + quotedWord},
    };
    for (const ControlLine& c : cases) {
        // Takes the split line as a whole, so that the mark for an overlong line reaches the
        // parser together with the text.
        const vboard::Command command = vboard::parseControlLine(c.line);
        EXPECT_EQ(command.kind, c.kind) << c.line.text;
        EXPECT_EQ(command.bytes, c.bytes) << c.line.text;
        EXPECT_EQ(command.error, c.error) << c.line.text;
    }
}

}  // namespace
