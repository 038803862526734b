/*
 * Turns one device of a recording file into what a transport needs to present it and a session to
 * play it. loadReplay() reads the whole file, picks the device, fills the identity from its header
 * and derives the report framing from its descriptor. The input reports are then moved over, and
 * only the finished source is checked against the transport's limits. Each refusal is thrown with
 * the file's name in front.
 */
#include "tools/virtual_board/replay_file.h"

#include <linux/uhid.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>
#include <variant>

#include "platform/hid/text/printable_text.h"
#include "tools/recording/recording_reader.h"
#include "tools/recording/recording_time.h"
#include "tools/recording/report_limits.h"
#include "tools/virtual_board/board_error.h"

namespace vboard {
namespace {

// The largest interrupt packet of a high-speed endpoint, which the HID function's report
// length becomes.
constexpr std::size_t kLargestGadgetReport = 1024;

// Devices count from 0: of two, 0 and 1 are valid and 2 is refused. Without a number a recording
// of several is refused rather than guessed at. The result refers into `read`, which must outlive
// it.
recording::RecordedDevice& pickDevice(recording::Recording& read, std::optional<unsigned> device,
                                      const std::string& file) {
    const std::size_t count = read.devices.size();
    if (device && *device >= count) {
        throw ReplayRefused(file + " holds " + std::to_string(count) + " device(s): no device " +
                            std::to_string(*device));
    }
    if (!device && count > 1) {
        throw ReplayRefused(file + " holds " + std::to_string(count) +
                            " devices: pick one with --device N (0 to " +
                            std::to_string(count - 1) + ")");
    }
    return read.devices[device.value_or(0)];
}

// uhid is held to its limit report by report, so the message can name the first one too long by
// its time. The other transports are held to the longest report the descriptor allows, even if
// none that long was recorded.
void checkTransportTakes(const ReplaySource& source, TransportKind transport,
                         const std::string& file) {
    if (transport == TransportKind::Uhid) {
        for (std::size_t i = 0; i < source.inputReports.size(); ++i) {
            const auto report = source.inputReports[i];
            if (report.bytes.size() > UHID_DATA_MAX) {
                throw ReplayRefused(
                    file + ": the input report at " + recording::formatTime(report.time) +
                    " s has " + std::to_string(report.bytes.size()) +
                    " bytes, more than uhid takes (" + std::to_string(UHID_DATA_MAX) + ")");
            }
        }
    } else if (source.identity.reportLength > kLargestGadgetReport) {
        throw ReplayRefused(file + ": reports of " + std::to_string(source.identity.reportLength) +
                            " bytes, more than a USB HID gadget's endpoint takes (" +
                            std::to_string(kLargestGadgetReport) + ")");
    }
}

}  // namespace

ReplaySource loadReplay(const std::string& path, std::optional<unsigned> device,
                        TransportKind transport) {
    const std::string file = hid::printableText(path);
    std::ifstream in(path, std::ios::binary);
    std::error_code ignored;
    // On Linux a directory can be opened as a stream and fails only when read, so it is ruled out
    // here.
    if (!in || std::filesystem::is_directory(path, ignored)) {
        throw BoardError("cannot read the recording " + file);
    }
    ReplaySource source;
    // The output reports are checked as they are read, but a replay only prints those the
    // host sends: the recorded ones are not kept.
    auto result = recording::readRecording(in, source.warnings, recording::OutputReports::Check);
    if (const auto* error = std::get_if<recording::ReadError>(&result)) {
        throw ReplayRefused(file + ": " + error->text());
    }
    for (std::string& warning : source.warnings) {
        warning = file + ": " + warning;
    }
    // References into `result`, so nothing is copied until the identity is filled.
    recording::Recording& read = std::get<recording::Recording>(result);
    recording::RecordedDevice& picked = pickDevice(read, device, file);
    const recording::DeviceHeader& header = picked.header;
    // The reader has checked the descriptor against the same limits.
    const auto limits = recording::reportLimits(header.reportDescriptor);

    BoardIdentity& identity = source.identity;
    identity.vendorId = header.vendorId;
    identity.productId = header.productId;
    identity.version = 0;  // a recording does not keep it
    identity.manufacturer = header.manufacturer;
    identity.product = header.product;
    identity.serialNumber = header.serialNumber;
    identity.name = header.name;
    identity.physicalPath = header.physicalPath;
    identity.reportDescriptor = header.reportDescriptor;
    identity.numberedReports = limits->numberedReports;
    // At least 1, for a descriptor without input or output reports. Largest input 8 and output 2
    // give 8.
    identity.reportLength = static_cast<std::uint16_t>(
        std::max<std::size_t>({limits->largestInput, limits->largestOutput, 1}));
    source.bus = header.bus;
    // This empties the picked device's reports; the check below therefore works on `source`.
    source.inputReports = std::move(picked.inputReports);
    checkTransportTakes(source, transport, file);
    return source;
}

}  // namespace vboard
