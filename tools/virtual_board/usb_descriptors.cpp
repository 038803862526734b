/*
 * Builds the board's USB descriptors as raw bytes from its BoardIdentity and picks the one a
 * GET_DESCRIPTOR request names. descriptorFor splits the request's value into a type (high byte)
 * and an index (low byte), then turns to one builder, or to stringFor for texts. The builders keep
 * no state, so the same identity gives the same bytes. They must agree with each other: the HID
 * descriptor goes out both alone and inside the configuration, and a string index announced in a
 * descriptor must be one that stringFor answers.
 */
#include "tools/virtual_board/usb_descriptors.h"

#include <algorithm>
#include <string_view>

#include "board/dorlit_board.h"
#include "platform/hid/text/unicode_text.h"
#include "tools/virtual_board/usb_requests.h"

namespace vboard::usb {
namespace {

using request_type::kStandardDeviceIn;
using request_type::kStandardInterfaceIn;
using standard_request::kGetDescriptor;

// Descriptor types: the high byte of a GET_DESCRIPTOR value, and the second byte of the descriptor
// sent back.
constexpr std::uint8_t kDeviceType = 0x01;
constexpr std::uint8_t kConfigurationType = 0x02;
constexpr std::uint8_t kStringType = 0x03;
constexpr std::uint8_t kHidType = 0x21;
constexpr std::uint8_t kReportType = 0x22;
// deviceDescriptor announces these indexes and stringFor resolves them. 0 is not free for a text:
// it asks for the language list, and inside a descriptor it means no string.
constexpr std::uint8_t kManufacturerIndex = 1;
constexpr std::uint8_t kProductIndex = 2;
constexpr std::uint8_t kSerialIndex = 3;
// A string descriptor's length is one byte: at most 126 UTF-16 units after its header.
constexpr std::size_t kLongestString = 126;
// 2^(4-1) microframes: 1 ms at high speed.
constexpr std::uint8_t kHighSpeedInterval = 4;

// USB puts 16-bit fields low byte first, so 0x1234 is written as low() 0x34, then high() 0x12.
std::uint8_t low(std::uint16_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}
std::uint8_t high(std::uint16_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}

// The leading 18 counts the whole descriptor, itself included, so it changes with any field added
// or removed. The closing 1 is the number of configurations, which matches descriptorFor answering
// configuration index 0 alone.
std::vector<std::uint8_t> deviceDescriptor(const BoardIdentity& identity) {
    return {18,
            kDeviceType,
            0x00,
            0x02,  // USB 2.0
            0,
            0,
            0,
            64,  // class in the interface; 64-byte control packets
            low(identity.vendorId),
            high(identity.vendorId),
            low(identity.productId),
            high(identity.productId),
            low(identity.version),
            high(identity.version),
            kManufacturerIndex,
            kProductIndex,
            kSerialIndex,
            1};
}

// The length field has 16 bits, so the report descriptor must stay below 65536 bytes; 300 bytes
// (0x012C) go out as 0x2C, 0x01. configurationDescriptor repeats these nine bytes, and a change
// here belongs there too.
std::vector<std::uint8_t> hidDescriptor(const BoardIdentity& identity) {
    const auto length = static_cast<std::uint16_t>(identity.reportDescriptor.size());
    return {9, kHidType, 0x11, 0x01, 0, 1, kReportType, low(length), high(length)};
}

// The total covers the configuration, interface, HID and two endpoint descriptors: 9 + 9 + 9 + 7 +
// 7 = 41 bytes. A host may ask for the first 9 only, to learn that total, and then for all 41; the
// cut is made when the reply is encoded.
std::vector<std::uint8_t> configurationDescriptor(const BoardIdentity& identity) {
    // Index 0 tells the host that the interface has no name. stringFor refuses the index under the
    // same condition, so the two tests must stay alike.
    const std::uint8_t interfaceString =
        identity.interfaceName.empty() ? 0 : board::kInterfaceStringIndex;
    // Both endpoints announce the report length as their packet size: 64 goes out as 0x40, 0x00.
    const std::uint16_t packet = identity.reportLength;
    const auto reportSize = static_cast<std::uint16_t>(identity.reportDescriptor.size());
    // Written out whole: one fixed layout, and GCC's -O3 misreads piecewise inserts here.
    constexpr std::uint8_t kTotal = 9 + 9 + 9 + 7 + 7;
    // clang-format off: one descriptor a line
    return {
        9,
        kConfigurationType,
        kTotal,
        0,
        1,
        1,
        0,
        0x80,
        50,  // bus powered, 100 mA
        9,
        0x04,
        0,
        0,
        2,
        0x03,
        0,
        0,
        interfaceString,  // HID, no boot protocol
        9,
        kHidType,
        0x11,
        0x01,
        0,
        1,
        kReportType,
        low(reportSize),
        high(reportSize),
        7,
        0x05,
        kInputEndpoint,
        0x03,
        low(packet),
        high(packet),
        kHighSpeedInterval,
        7,
        0x05,
        kOutputEndpoint,
        0x03,
        low(packet),
        high(packet),
        kHighSpeedInterval,
    };
    // clang-format on
}

// The string's UTF-16LE, as USB carries strings: characters beyond the Basic Multilingual Plane
// as surrogate pairs, cut to what the descriptor's length byte allows, never inside a pair.
std::vector<std::uint8_t> stringDescriptor(std::string_view utf8) {
    const std::u16string text = hid::utf16FromUtf8(utf8);
    std::size_t units = std::min(text.size(), kLongestString);
    // Only a text that was cut can end in half a pair here. With 125 letters and one emoji the
    // text has 127 units; the cut leaves 126, the last a high surrogate, so 125 are sent.
    if (units > 0 && units < text.size() && text[units - 1] >= 0xD800 &&
        text[units - 1] <= 0xDBFF) {
        --units;  // the pair's second half would be cut off
    }
    // The length counts the two header bytes as well: "AB" gives 6, 3, 0x41, 0, 0x42, 0, and an
    // empty text a bare header of length 2.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(2 + 2 * units), kStringType};
    for (std::size_t i = 0; i < units; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(text[i] & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(text[i] >> 8));
    }
    return bytes;
}

// An empty manufacturer, product or serial number still gets a descriptor, as the device
// descriptor announces all three regardless. An empty interface name gets nullopt.
std::optional<std::vector<std::uint8_t>> stringFor(const BoardIdentity& identity,
                                                   std::uint8_t index) {
    switch (index) {
        case 0:
            return std::vector<std::uint8_t>{4, kStringType, 0x09, 0x04};  // English (US)
        case kManufacturerIndex:
            return stringDescriptor(identity.manufacturer);
        case kProductIndex:
            return stringDescriptor(identity.product);
        case kSerialIndex:
            return stringDescriptor(identity.serialNumber);
        default:
            if (index == board::kInterfaceStringIndex && !identity.interfaceName.empty()) {
                return stringDescriptor(identity.interfaceName);
            }
            return std::nullopt;
    }
}

}  // namespace

// Looks at the type alone, so it is also true for an index the board has no string for: 0x0302 is
// type 3, index 2.
bool isStringRequest(const usbip::SetupPacket& setup) {
    return setup.requestType == kStandardDeviceIn && setup.request == kGetDescriptor &&
           high(setup.value) == kStringType;
}

std::optional<std::vector<std::uint8_t>> descriptorFor(const BoardIdentity& identity,
                                                       const usbip::SetupPacket& setup) {
    if (setup.request != kGetDescriptor) {
        return std::nullopt;
    }
    const std::uint8_t type = high(setup.value);
    // The index is the interface number here, and the board has interface 0 only. A request for
    // another interface falls through to the recipient check below and gets nullopt.
    if (setup.requestType == kStandardInterfaceIn && setup.index == 0) {
        if (type == kReportType) {
            return identity.reportDescriptor;
        }
        if (type == kHidType) {
            return hidDescriptor(identity);
        }
        return std::nullopt;
    }
    if (setup.requestType != kStandardDeviceIn) {
        return std::nullopt;
    }
    switch (type) {
        case kDeviceType:
            return deviceDescriptor(identity);
        case kConfigurationType:
            return low(setup.value) == 0 ? std::optional(configurationDescriptor(identity))
                                         : std::nullopt;
        case kStringType:
            return stringFor(identity, low(setup.value));
        default:
            return std::nullopt;  // device qualifier, BOS, other speed: a USB 2.0 board has none
    }
}

}  // namespace vboard::usb
