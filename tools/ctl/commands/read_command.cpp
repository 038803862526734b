#include "tools/ctl/commands/read_command.h"

#include <array>

#include "platform/hid/descriptor/descriptor_reading.h"
#include "platform/hid/text/printable_text.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/report_bytes.h"
#include "tools/ctl/output/report_decoder.h"
#include "tools/ctl/output/report_lines.h"

namespace ctl {
namespace {

// How long one read waits before the command looks at its own ends again: Ctrl+C sets a flag
// that the read does not see, and this keeps the answer to it well within InterruptWatch::kGrace.
constexpr std::chrono::milliseconds kReadSlice{100};

}  // namespace

ParsedCommand parseReadCommand(const CommandArguments& arguments) {
    ReadOptions options;
    for (const auto& [name, value] : arguments.options) {
        if (name == "--decode") {
            options.decode = true;
        } else if (name == "--device") {
            std::string error;
            options.device = parseDeviceMatch(value, error);
            if (!options.device) {
                return UsageError{error};
            }
        } else if (auto error = takeRunLimit(options, name, value)) {
            return *error;
        }
    }
    return std::make_unique<ReadCommand>(std::move(options));
}

int ReadCommand::run(CtlSession& session, const CommonOptions& common) {
    int status = kSuccess;
    const auto device = chooseDevice(session, common, options_.device, "read", status);
    if (!device) {
        return status;
    }
    const auto channel =
        openChosen(session, *device, {hid::OpenMode::ReadWrite}, "read its input reports", status);
    if (!channel) {
        return status;
    }
    const std::vector<std::uint8_t> descriptor = descriptorOf(*device, *channel);
    // The system hands every report over behind its ID byte, 0x00 where the device numbers
    // none; such a byte is not the device's, and is left out of the line.
    const bool numbered =
        descriptor.empty() || hid::descriptor::readDescriptor(descriptor).layout.numbered;
    std::optional<ReportDecoder> decoder;
    if (options_.decode) {
        if (descriptor.empty()) {
            return session.output().fail(kIoError, "cannot read the report descriptor of " +
                                                       hid::printableText(device->listed.path));
        }
        decoder.emplace(descriptor);
    }

    CommandOutput& output = session.output();
    const auto deadline = options_.timeout
                              ? std::optional(std::chrono::steady_clock::now() + *options_.timeout)
                              : std::nullopt;
    std::array<std::uint8_t, kMaxReportBytes + 1> buffer{};
    unsigned reports = 0;
    while (!session.stopRequested() && output.good() &&
           (!options_.count || reports < *options_.count)) {
        auto slice = kReadSlice;
        if (deadline) {
            const auto left = *deadline - std::chrono::steady_clock::now();
            if (left <= left.zero()) {
                return options_.count ? kWatchTimeout : kSuccess;
            }
            slice = std::min(slice, std::chrono::ceil<std::chrono::milliseconds>(left));
        }
        const hid::ReadResult read = channel->readReport(buffer, slice);
        if (read.status == hid::ReadStatus::Failed) {
            return output.fail(kIoError, "the device at " +
                                             hid::printableText(device->listed.path) +
                                             " is gone, or its reports can no longer be read: "
                                             "the read ends there");
        }
        if (read.status != hid::ReadStatus::Completed || read.bytes == 0) {
            continue;
        }
        const std::span<const std::uint8_t> report(buffer.data(), read.bytes);
        const std::uint8_t reportId = report[0];
        if (decoder) {
            const auto values = decoder->decode(reportId, report.subspan(1));
            output.write(formatDecodedReport(session.now(), reportId,
                                             values.value_or(std::vector<DecodedValue>{}),
                                             common.json));
        } else {
            output.write(formatReadReport(session.now(), reportId,
                                          numbered ? report : report.subspan(1), common.json));
        }
        ++reports;
    }
    return kSuccess;
}

}  // namespace ctl
