/*
 * Requests a single feature or input report from a HID device and prints it as one line. Parsing
 * settles the kind, report ID and length before any device is touched, so a malformed command
 * fails early. Running then chooses the device, opens a channel and, unless --raw was given,
 * checks the request against the report descriptor, which also supplies the default length. The
 * reply is cut to the bytes received before it is formatted.
 */
#include "tools/ctl/commands/get_command.h"

#include <charconv>

#include "platform/hid/descriptor/descriptor_reading.h"
#include "platform/hid/text/printable_text.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/report_bytes.h"
#include "tools/ctl/input/report_fit.h"
#include "tools/ctl/output/report_lines.h"

namespace ctl {

ParsedCommand parseGetCommand(const CommandArguments& arguments) {
    GetOptions options;
    // Counts each --feature or --input given, so both together, or one of them twice, is refused
    // below just like neither.
    int kinds = 0;
    for (const auto& [name, value] : arguments.options) {
        if (name == "--feature" || name == "--input") {
            options.kind = name == "--feature" ? hid::ReportKind::Feature : hid::ReportKind::Input;
            ++kinds;
        } else if (name == "--raw") {
            options.raw = true;
        } else if (name == "--length") {
            std::size_t length = 0;
            // The whole value must be consumed: "64" gives 64, while "64x" stops at the x and is
            // refused, as are "0", "-1" and an empty value.
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), length);
            if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
                length < 1 || length > kMaxReportBytes) {
                return UsageError{"--length takes a number of bytes from 1 to " +
                                  std::to_string(kMaxReportBytes) + ", not '" +
                                  hid::printableExcerpt(value) + "'"};
            }
            options.length = length;
        } else {
            std::string error;
            options.device = parseDeviceMatch(value, error);
            if (!options.device) {
                return UsageError{error};
            }
        }
    }
    if (kinds != 1) {
        return UsageError{"get takes one of --feature and --input"};
    }
    // The ID is required even for a device without numbered reports, where 00 says so.
    if (arguments.words.size() != 1) {
        return UsageError{"get takes one report ID (00 where the device numbers none)"};
    }
    const auto id = parseReportId(arguments.words.front());
    if (!id) {
        return UsageError{"get: the report ID is a number from 0 to 255 (or 0x00 to 0xFF), not '" +
                          hid::printableExcerpt(arguments.words.front()) + "'"};
    }
    options.reportId = *id;
    return std::make_unique<GetCommand>(std::move(options));
}

int GetCommand::run(CtlSession& session, const CommonOptions& common) {
    const hid::ReportKind kind = options_.kind;
    int status = kSuccess;
    const auto device = chooseDevice(session, common, options_.device, "get", status);
    if (!device) {
        return status;
    }
    const auto channel =
        openChosen(session, *device,
                   {hid::OpenMode::ReadWrite, hid::OpenMode::WriteOnly, hid::OpenMode::QueryOnly},
                   std::string("ask for a ") + kindName(kind) + " report", status);
    if (!channel) {
        return status;
    }
    // With --raw and no --length the request asks for the largest size allowed, as no descriptor
    // is consulted to give a smaller one.
    std::size_t length = options_.length.value_or(kMaxReportBytes);
    if (!options_.raw) {
        const std::vector<std::uint8_t> descriptor = descriptorOf(*device, *channel);
        if (descriptor.empty()) {
            return session.output().fail(kUsageError,
                                         "the system gives no report descriptor of " +
                                             hid::printableText(device->listed.path) +
                                             " to check the request against; --raw asks unchecked");
        }
        const auto found =
            findReport(hid::descriptor::readReportLayout(descriptor), kind, options_.reportId);
        if (const auto* refusal = std::get_if<std::string>(&found)) {
            return session.output().fail(kUsageError, *refusal);
        }
        // An explicit --length wins even after the check; otherwise the size comes from the report
        // the descriptor defines.
        length = options_.length.value_or(std::get<DefinedReport>(found).bytes);
    }
    std::vector<std::uint8_t> report(length, 0x00);
    // The first byte carries the ID, 0 included, and counts toward the length: --length 9 leaves 8
    // bytes for data.
    report[0] = options_.reportId;
    std::size_t bytes = 0;
    const hid::ReportRequestStatus got = channel->getReport(kind, report, bytes);
    if (got != hid::ReportRequestStatus::Done) {
        return session.output().fail(kIoError,
                                     requestFailureText(got, true, kind, options_.reportId));
    }
    // The device may answer with fewer bytes than asked for; without this cut the zero filling
    // would be printed as data.
    report.resize(bytes);
    session.output().write(formatReportLine(kind, report, common.json));
    return kSuccess;
}

}  // namespace ctl
