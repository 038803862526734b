/*
 * Translates between USB/IP's wire format and the program's structs, without touching a socket.
 * decodeMessage checks a request field by field and reports its size only once it is whole, so a
 * caller can retry with more bytes. The encoders all start from replyHeader, a zeroed 48-byte
 * header with the command, seqnum and status filled in, and add a length and data where the reply
 * has them.
 */
#include "tools/virtual_board/usbip_message.h"

#include <algorithm>

namespace vboard::usbip {
namespace {

// Offsets in the 48-byte header: the basic part, then the command's own fields.
constexpr std::size_t kCommand = 0;
constexpr std::size_t kSeqnum = 4;
constexpr std::size_t kDirection = 12;
constexpr std::size_t kEndpoint = 16;
constexpr std::size_t kTransferLength = 24;
constexpr std::size_t kPacketCount = 32;
constexpr std::size_t kSetup = 40;
// Offsets 20 and 24 serve twice: what the bytes mean depends on the command, such as the victim's
// seqnum in an unlink and the status in a reply.
constexpr std::size_t kUnlinkVictim = 20;
constexpr std::size_t kReplyStatus = 20;
constexpr std::size_t kReplyActualLength = 24;
// Non-isochronous URBs carry 0 or all ones as their packet count.
constexpr std::uint32_t kNoPackets = 0xFFFFFFFF;

// The caller makes sure that four bytes follow `at`. Each byte is widened to unsigned before its
// shift, so a top byte of 0x80 or more does not land in the sign bit of an int.
std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 |
           static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

void putBigEndian32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<std::uint8_t>(value);
}

// For the setup packet only, which keeps USB's byte order: 0x02, 0x03 reads as 0x0302, while a
// header field with these bytes would be 0x0203.
std::uint16_t littleEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The header, with room for `dataSize` bytes after it.
std::vector<std::uint8_t> replyHeader(std::uint32_t command, std::uint32_t seqnum,
                                      std::int32_t status, std::size_t dataSize = 0) {
    // devid, direction and endpoint stay 0 in replies; the host matches by seqnum.
    std::vector<std::uint8_t> bytes(kHeaderSize + dataSize, 0);
    putBigEndian32(bytes, kCommand, command);
    putBigEndian32(bytes, kSeqnum, seqnum);
    // A negative errno goes out in two's complement: -32 becomes FF FF FF E0.
    putBigEndian32(bytes, kReplyStatus, static_cast<std::uint32_t>(status));
    return bytes;
}

}  // namespace

Message decodeMessage(std::span<const std::uint8_t> bytes, std::size_t& used) {
    if (bytes.size() < kHeaderSize) {
        return Incomplete{};
    }
    const std::uint32_t command = bigEndian32(bytes, kCommand);
    if (command == kCmdUnlink) {
        used = kHeaderSize;
        return Unlink{bigEndian32(bytes, kSeqnum), bigEndian32(bytes, kUnlinkVictim)};
    }
    // The length of an unknown command is unknown too, so the start of the message after it cannot
    // be found.
    if (command != kCmdSubmit) {
        return Malformed{"unknown USB/IP command " + std::to_string(command)};
    }
    Submit submit;
    submit.seqnum = bigEndian32(bytes, kSeqnum);
    submit.direction = bigEndian32(bytes, kDirection);
    submit.endpoint = bigEndian32(bytes, kEndpoint);
    submit.transferLength = bigEndian32(bytes, kTransferLength);
    if (submit.direction != kDirectionOut && submit.direction != kDirectionIn) {
        return Malformed{"USB/IP direction " + std::to_string(submit.direction)};
    }
    // USB endpoint numbers have four bits; the direction comes in its own field, not as bit 7 of
    // the number.
    if (submit.endpoint > 15) {
        return Malformed{"USB/IP endpoint " + std::to_string(submit.endpoint)};
    }
    const std::uint32_t packets = bigEndian32(bytes, kPacketCount);
    if (packets != 0 && packets != kNoPackets) {
        return Malformed{"isochronous USB/IP request (the board has no such endpoint)"};
    }
    submit.setup = {bytes[kSetup], bytes[kSetup + 1], littleEndian16(bytes, kSetup + 2),
                    littleEndian16(bytes, kSetup + 4), littleEndian16(bytes, kSetup + 6)};
    std::size_t size = kHeaderSize;
    // Only an OUT request has data behind its header. An IN request for 255 bytes is still 48
    // bytes long, its length being the room in the host's buffer.
    if (submit.direction == kDirectionOut) {
        // Checked before waiting for the data: a huge length would otherwise answer Incomplete
        // again and again while the input buffer grows. 4096 bytes pass, 4097 do not.
        if (submit.transferLength > kLongestOutTransfer) {
            return Malformed{"USB/IP OUT transfer of " + std::to_string(submit.transferLength) +
                             " bytes"};
        }
        size += submit.transferLength;
        // An OUT transfer of 8 bytes needs 56 in all; with 50 there, `used` stays untouched and
        // the next call decodes the header afresh.
        if (bytes.size() < size) {
            return Incomplete{};
        }
        submit.outData.assign(bytes.begin() + kHeaderSize, bytes.begin() + size);
    }
    used = size;
    return submit;
}

// `actualLength` is separate from the data's size because an OUT reply reports the bytes taken but
// sends none back: for 8 bytes received the reply is 48 bytes long and says 8.
std::vector<std::uint8_t> encodeSubmitReply(std::uint32_t seqnum, std::int32_t status,
                                            std::uint32_t actualLength,
                                            std::span<const std::uint8_t> inData) {
    std::vector<std::uint8_t> bytes = replyHeader(kRetSubmit, seqnum, status, inData.size());
    putBigEndian32(bytes, kReplyActualLength, actualLength);
    std::copy(inData.begin(), inData.end(), bytes.begin() + kHeaderSize);
    return bytes;
}

std::vector<std::uint8_t> encodeDataReply(const Submit& submit,
                                          std::span<const std::uint8_t> data) {
    std::size_t size = std::min<std::size_t>(data.size(), submit.transferLength);
    // A 41-byte configuration asked for with wLength 9 is cut to 9 here. Other endpoints have no
    // setup packet, and a zero length read from it would cut a report to nothing.
    if (submit.endpoint == 0) {
        size = std::min<std::size_t>(size, submit.setup.length);
    }
    return encodeSubmitReply(submit.seqnum, 0, static_cast<std::uint32_t>(size), data.first(size));
}

std::vector<std::uint8_t> encodeUnlinkReply(std::uint32_t seqnum, std::int32_t status) {
    return replyHeader(kRetUnlink, seqnum, status);
}

}  // namespace vboard::usbip
