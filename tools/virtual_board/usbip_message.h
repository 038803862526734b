#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The USB/IP messages between the kernel's virtual host controller (vhci_hcd) and a program
// that plays a whole USB device: the kernel sends a request per URB and an unlink when it gives
// one up; the device answers each. Every field is big-endian; the setup packet stays as USB
// has it (little-endian).
namespace vboard::usbip {

inline constexpr std::size_t kHeaderSize = 48;
inline constexpr std::uint32_t kCmdSubmit = 0x0001;
inline constexpr std::uint32_t kCmdUnlink = 0x0002;
inline constexpr std::uint32_t kRetSubmit = 0x0003;
inline constexpr std::uint32_t kRetUnlink = 0x0004;
inline constexpr std::uint32_t kDirectionOut = 0;
inline constexpr std::uint32_t kDirectionIn = 1;
// The longest OUT transfer the board takes; a HID board's reports are a few bytes.
inline constexpr std::uint32_t kLongestOutTransfer = 4096;

// The setup packet of a control transfer.
struct SetupPacket {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
};

// USBIP_CMD_SUBMIT: one URB to carry out.
struct Submit {
    std::uint32_t seqnum = 0;
    std::uint32_t direction = kDirectionOut;
    std::uint32_t endpoint = 0;
    std::uint32_t transferLength = 0;  // what the host's buffer holds (IN) or sends (OUT)
    SetupPacket setup;                 // endpoint 0 only
    std::vector<std::uint8_t> outData;
};

// USBIP_CMD_UNLINK: the host gives up the URB `victim`.
struct Unlink {
    std::uint32_t seqnum = 0;
    std::uint32_t victim = 0;
};

// Not enough bytes yet for the whole first message.
struct Incomplete {};

// A message the board cannot take; the connection cannot go on after it.
struct Malformed {
    std::string reason;
};

using Message = std::variant<Incomplete, Submit, Unlink, Malformed>;

// Decodes the first message in `bytes`; `used` is set to its size for a Submit or an Unlink.
Message decodeMessage(std::span<const std::uint8_t> bytes, std::size_t& used);

// USBIP_RET_SUBMIT for request `seqnum`: `status` 0 or a negative errno, `actualLength` the
// bytes moved; `inData` (an IN transfer's bytes) follows the header.
std::vector<std::uint8_t> encodeSubmitReply(std::uint32_t seqnum, std::int32_t status,
                                            std::uint32_t actualLength,
                                            std::span<const std::uint8_t> inData = {});

// The USBIP_RET_SUBMIT that answers the IN request `submit` with `data`, cut to what the host
// asked for: the buffer's length, and on endpoint 0 the setup packet's wLength as well.
// vhci_hcd drops the device on a longer answer.
std::vector<std::uint8_t> encodeDataReply(const Submit& submit, std::span<const std::uint8_t> data);

// USBIP_RET_UNLINK for unlink request `seqnum`: -ECONNRESET when the URB was still held, 0
// when it had been answered already.
std::vector<std::uint8_t> encodeUnlinkReply(std::uint32_t seqnum, std::int32_t status);

}  // namespace vboard::usbip
