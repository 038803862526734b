// libFuzzer target: any bytes as a recording file. Besides the sanitizers' checks, what the
// reader takes must keep its limits, every report must fit its descriptor, and each device
// written back and read again must come back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "platform/hid/descriptor/descriptor_limits.h"
#include "tools/recording/recording_reader.h"
#include "tools/recording/recording_writer.h"
#include "tools/recording/report_limits.h"

namespace {

// Traps instead of using assert, so the checks hold in builds with NDEBUG too. libFuzzer takes the
// trap as a crash and keeps the input that led to it.
void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Serves both the raw fuzz input and the text written back, so both go through the same parse.
// Output reports are kept because the checks below compare them; warnings are dropped, as a
// warning alone is no failure.
std::variant<recording::Recording, recording::ReadError> read(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> warnings;
    return recording::readRecording(in, warnings, recording::OutputReports::Keep);
}

void checkLimits(const recording::RecordedDevice& device) {
    const auto& descriptor = device.header.reportDescriptor;
    // Must hold before the descriptor goes to reportLimits; an accepted recording has no device
    // with an empty or oversized descriptor.
    require(!descriptor.empty() && descriptor.size() <= hid::descriptor::kMaxKernelDescriptorBytes);
    const auto limits = recording::reportLimits(descriptor);
    require(limits.has_value());
    using hid::descriptor::ReportKind;
    for (std::size_t i = 0; i < device.inputReports.size(); ++i) {
        const auto report = device.inputReports[i];
        require(!report.bytes.empty() && report.bytes.size() <= limits->largestInput);
        // reportFault gives something that tests true when a report does not fit, so a fitting
        // report must give nothing.
        require(!recording::reportFault(*limits, ReportKind::Input, report.bytes));
        // Equal times are allowed, going backwards is not. The first report has no predecessor to
        // compare with.
        require(i == 0 || device.inputReports[i - 1].time <= report.time);
    }
    for (std::size_t i = 0; i < device.outputReports.size(); ++i) {
        require(
            !recording::reportFault(*limits, ReportKind::Output, device.outputReports[i].bytes));
    }
}

// Writes one device as a recording of its own and reads it back. Inputs are written first and
// outputs after them, whatever their times, so the order between the two kinds is not compared,
// only the order within each.
void checkWrittenBack(const recording::RecordedDevice& device) {
    std::string text = recording::formatHeader(device.header, std::nullopt);
    for (std::size_t i = 0; i < device.inputReports.size(); ++i) {
        text += recording::formatInput(device.inputReports[i].time, device.inputReports[i].bytes);
    }
    for (std::size_t i = 0; i < device.outputReports.size(); ++i) {
        text +=
            recording::formatOutput(device.outputReports[i].time, device.outputReports[i].bytes);
    }
    const auto again = read(text);
    // Text the writer made from accepted data must be accepted again; a ReadError here is a
    // failure, unlike one for the raw input.
    require(std::holds_alternative<recording::Recording>(again));
    const auto& devices = std::get<recording::Recording>(again).devices;
    require(devices.size() == 1);
    const auto& back = devices.front();
    const auto sameReports = [](const auto& a, const auto& b) {
        // The loop indexes both lists by the size of the first, so unequal sizes have to leave
        // here.
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].time != b[i].time || !std::ranges::equal(a[i].bytes, b[i].bytes)) {
                return false;
            }
        }
        return true;
    };
    require(back.header.reportDescriptor == device.header.reportDescriptor);
    require(back.header.name == device.header.name &&
            back.header.physicalPath == device.header.physicalPath);
    require(back.header.bus == device.header.bus &&
            back.header.vendorId == device.header.vendorId &&
            back.header.productId == device.header.productId);
    require(back.header.manufacturer == device.header.manufacturer &&
            back.header.product == device.header.product &&
            back.header.serialNumber == device.header.serialNumber);
    require(sameReports(back.inputReports, device.inputReports));
    require(sameReports(back.outputReports, device.outputReports));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result = read(std::string(reinterpret_cast<const char*>(data), size));
    if (const auto* error = std::get_if<recording::ReadError>(&result)) {
        // Refusing the input is a normal result, but the error must name a line, counted from 1,
        // and say something.
        require(error->line >= 1 && !error->message.empty());
        return 0;
    }
    for (const auto& device : std::get<recording::Recording>(result).devices) {
        checkLimits(device);
        checkWrittenBack(device);
    }
    return 0;
}
