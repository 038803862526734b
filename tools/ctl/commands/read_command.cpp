/*
 * Prints a device's input reports as they arrive. The command chooses and opens the device,
 * prepares a formatter from its descriptor, then hands the loop a condition for going on, an
 * optional deadline and a handler that writes each line. How the loop ended decides the exit
 * status.
 */
#include "tools/ctl/commands/read_command.h"

#include "platform/hid/text/printable_text.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/input_report_loop.h"
#include "tools/ctl/output/read_report_format.h"

namespace ctl {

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
    // An empty descriptor is fatal only with --decode, which needs it to split reports into
    // fields; plain output goes on without it.
    if (options_.decode && descriptor.empty()) {
        return session.output().fail(kIoError, "cannot read the report descriptor of " +
                                                   hid::printableText(device->listed.path));
    }
    const ReadReportFormat format(descriptor, options_.decode, common.json);

    CommandOutput& output = session.output();
    // The steady clock keeps the time limit unaffected by changes to the system time.
    const auto deadline = options_.timeout
                              ? std::optional(std::chrono::steady_clock::now() + *options_.timeout)
                              : std::nullopt;
    unsigned reports = 0;
    const ReportLoopEnd end = readInputReports(
        *channel,
        [&] {
            // Tested against the reports already written, so --count 3 stops once the third line
            // is out.
            return !session.stopRequested() && output.good() &&
                   (!options_.count || reports < *options_.count);
        },
        deadline,
        [&](std::span<const std::uint8_t> report) {
            output.write(format.line(session.now(), report));
            ++reports;
        });
    if (end == ReportLoopEnd::DeviceFailed) {
        return output.fail(kIoError, "the device at " + hid::printableText(device->listed.path) +
                                         " is gone, or its reports can no longer be read: "
                                         "the read ends there");
    }
    // Running out of time is a failure only if --count asked for reports that did not all come;
    // with --timeout alone it is the normal end.
    if (end == ReportLoopEnd::DeadlinePassed && options_.count) {
        return kWatchTimeout;
    }
    return kSuccess;
}

}  // namespace ctl
