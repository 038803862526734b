#include "tools/recording/recording_writer.h"

#include <cstdio>
#include <utility>

#include "tools/recording/recording_lines.h"
#include "tools/recording/recording_time.h"

namespace recording {
namespace {

// "<len> <hh> <hh> ...": the decimal count, then each byte as two hex digits.
std::string formatBytes(std::span<const std::uint8_t> bytes) {
    std::string text = std::to_string(bytes.size());
    text.reserve(text.size() + 3 * bytes.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const std::uint8_t byte : bytes) {
        text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string formatTimedReport(std::string_view start, Microseconds time,
                              std::span<const std::uint8_t> bytes) {
    return std::string(start) + formatTime(time) + ' ' + formatBytes(bytes) + '\n';
}

std::string lineOf(char letter, std::string_view rest) {
    return std::string{letter} + ": " + std::string(rest) + '\n';
}

}  // namespace

std::string plainText(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // C1 controls are U+0080..U+009F, in UTF-8 0xC2 followed by 0x80..0x9F.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
            plain += '?';
            i += c1 ? 1 : 0;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

std::string formatHeader(const DeviceHeader& header, std::optional<Microseconds> clockOrigin,
                         std::span<const std::string> notes) {
    std::string text;
    for (const std::string& note : notes) {
        text += "# " + plainText(note) + '\n';
    }
    if (clockOrigin) {
        text += std::string(lines::kClockOrigin) + formatTime(*clockOrigin) + '\n';
    }
    text += lineOf(lines::kDescriptor, formatBytes(header.reportDescriptor));
    text += lineOf(lines::kName, plainText(header.name));
    text += lineOf(lines::kPhysicalPath, plainText(header.physicalPath));
    char identity[32];
    std::snprintf(identity, sizeof identity, "%x %04x %04x", header.bus, header.vendorId,
                  header.productId);
    text += lineOf(lines::kIdentity, identity);
    const std::pair<std::string_view, const std::string*> strings[] = {
        {lines::kManufacturer, &header.manufacturer},
        {lines::kProduct, &header.product},
        {lines::kSerialNumber, &header.serialNumber}};
    for (const auto& [kind, value] : strings) {
        if (!value->empty()) {
            text +=
                std::string(lines::kUsbString) + std::string(kind) + ' ' + plainText(*value) + '\n';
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
