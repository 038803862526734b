/*
 * Builds the text lines of a recording and returns them as strings, leaving it to the caller to
 * write them. formatHeader makes the block that describes one device, and the other public
 * functions make one line each, ending in a newline. Input and output reports share
 * formatTimedReport and differ only in how the line starts.
 */
#include "tools/recording/recording_writer.h"

#include <utility>

#include "platform/hid/text/hex_text.h"
#include "platform/hid/text/printable_text.h"
#include "tools/recording/recording_lines.h"
#include "tools/recording/recording_time.h"

namespace recording {
namespace {

// "<len> <hh> <hh> ...": the decimal count, then each byte as two hex digits.
std::string formatBytes(std::span<const std::uint8_t> bytes) {
    // No blank follows the count when there are no bytes: an empty span gives "0", three bytes
    // give "3 01 02 ff".
    const std::string count = std::to_string(bytes.size());
    return bytes.empty() ? count : count + ' ' + hid::hexBytes(bytes, hid::HexCase::Lower);
}

// `start` brings its own blank, as in "E: ", so an input of 01 7f at 1000250 microseconds becomes
// "E: 1.000250 2 01 7f".
std::string formatTimedReport(std::string_view start, Microseconds time,
                              std::span<const std::uint8_t> bytes) {
    return std::string(start) + formatTime(time) + ' ' + formatBytes(bytes) + '\n';
}

std::string lineOf(char letter, std::string_view rest) {
    return std::string{letter} + ": " + std::string(rest) + '\n';
}

}  // namespace

// Names no device index: in a file of several devices, the line of formatDeviceIndex has to come
// before this block, or the reader gives it to the device selected last.
std::string formatHeader(const DeviceHeader& header, std::optional<Microseconds> clockOrigin,
                         std::span<const std::string> notes) {
    std::string text;
    for (const std::string& note : notes) {
        text += "# " + hid::printableText(note) + '\n';
    }
    if (clockOrigin) {
        text += std::string(lines::kClockOrigin) + formatTime(*clockOrigin) + '\n';
    }
    text += lineOf(lines::kDescriptor, formatBytes(header.reportDescriptor));
    text += lineOf(lines::kName, hid::printableText(header.name));
    text += lineOf(lines::kPhysicalPath, hid::printableText(header.physicalPath));
    const auto hex = [](std::uint16_t value, int width) {
        return hid::hexDigits(value, width, hid::HexCase::Lower);
    };
    text += lineOf(lines::kIdentity, hex(header.bus, 1) + ' ' + hex(header.vendorId, 4) + ' ' +
                                         hex(header.productId, 4));
    const std::pair<std::string_view, const std::string*> strings[] = {
        {lines::kManufacturer, &header.manufacturer},
        {lines::kProduct, &header.product},
        {lines::kSerialNumber, &header.serialNumber}};
    for (const auto& [kind, value] : strings) {
        // An empty string gets no line at all, and the reader then leaves that field empty, so the
        // value survives the round trip.
        if (!value->empty()) {
            text += std::string(lines::kUsbString) + std::string(kind) + ' ' +
                    hid::printableText(*value) + '\n';
        }
    }
    return text;
}

std::string formatDeviceIndex(unsigned index) {
    return lineOf(lines::kDevice, std::to_string(index));
}

std::string formatInput(Microseconds time, std::span<const std::uint8_t> bytes) {
    return formatTimedReport(std::string{lines::kInput} + ": ", time, bytes);
}

std::string formatOutput(Microseconds time, std::span<const std::uint8_t> bytes) {
    return formatTimedReport(lines::kOutput, time, bytes);
}

}  // namespace recording
