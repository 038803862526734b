/*
 * Sends one report to a chosen HID device and echoes what was sent. parseSendCommand turns the
 * options and byte words into SendOptions before a device is looked for. run then picks the
 * device, opens a channel, fits the bytes to the device's descriptor unless --raw was given, and
 * writes them. The channel has to be open first, because reading the descriptor may use it. A
 * failed step returns its status at once, so the report line is printed only after the send
 * succeeded.
 */
#include "tools/ctl/commands/send_command.h"

#include "platform/hid/descriptor/descriptor_reading.h"
#include "platform/hid/text/printable_text.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/report_bytes.h"
#include "tools/ctl/input/report_fit.h"
#include "tools/ctl/output/report_lines.h"

namespace ctl {

ParsedCommand parseSendCommand(const CommandArguments& arguments) {
    SendOptions options;
    for (const auto& [name, value] : arguments.options) {
        if (name == "--feature") {
            options.feature = true;
        } else if (name == "--raw") {
            options.raw = true;
        } else {
            // Any name other than the two flags is read as the device match; one that cannot be
            // parsed ends the parse before the bytes are looked at.
            std::string error;
            options.device = parseDeviceMatch(value, error);
            if (!options.device) {
                return UsageError{error};
            }
        }
    }
    std::string error;
    auto report = parseReportBytes(arguments.words, error);
    if (!report) {
        return UsageError{"send: " + error};
    }
    options.report = std::move(*report);
    return std::make_unique<SendCommand>(std::move(options));
}

int SendCommand::run(CtlSession& session, const CommonOptions& common) {
    const hid::ReportKind kind =
        options_.feature ? hid::ReportKind::Feature : hid::ReportKind::Output;
    int status = kSuccess;
    // Without a device, `status` already holds the exit status to return; openChosen below reports
    // the same way.
    const auto device = chooseDevice(session, common, options_.device, "send", status);
    if (!device) {
        return status;
    }
    const std::string purpose = std::string("send a ") + kindName(kind) + " report";
    // Writing alone suffices, where the system keeps a device's input to itself; a feature
    // report may even go through a handle without access.
    const auto channel =
        options_.feature
            ? openChosen(
                  session, *device,
                  {hid::OpenMode::ReadWrite, hid::OpenMode::WriteOnly, hid::OpenMode::QueryOnly},
                  purpose, status)
            : openChosen(session, *device, {hid::OpenMode::ReadWrite, hid::OpenMode::WriteOnly},
                         purpose, status);
    if (!channel) {
        return status;
    }
    // A copy, so that fitting can replace the bytes while options_ keeps them as given.
    std::vector<std::uint8_t> report = options_.report;
    if (!options_.raw) {
        const std::vector<std::uint8_t> descriptor = descriptorOf(*device, *channel);
        if (descriptor.empty()) {
            return session.output().fail(
                kUsageError, "the system gives no report descriptor of " +
                                 hid::printableText(device->listed.path) +
                                 " to check the report against; --raw sends it unchecked");
        }
        // The result is either the text of a refusal or the bytes to send, so a report that does
        // not fit is refused before anything is written.
        auto fitted = fitReport(hid::descriptor::readReportLayout(descriptor), kind, report);
        if (const auto* refusal = std::get_if<std::string>(&fitted)) {
            return session.output().fail(kUsageError, *refusal);
        }
        report = std::move(std::get<std::vector<std::uint8_t>>(fitted));
    }
    if (options_.feature) {
        const hid::ReportRequestStatus sent = channel->setReport(kind, report);
        if (sent != hid::ReportRequestStatus::Done) {
            return session.output().fail(kIoError,
                                         requestFailureText(sent, false, kind, report.front()));
        }
    } else {
        std::uint32_t written = 0;
        if (!channel->writeReport(report, written)) {
            return session.output().fail(
                kIoError, "the device at " + hid::printableText(device->listed.path) +
                              " did not take the output report (refused, gone, or not taken "
                              "within the write's bound)");
        }
    }
    // After the fit `report` holds the padded bytes, so the line shows them as sent; with --raw it
    // shows them as typed.
    session.output().write(formatReportLine(kind, report, common.json));
    return kSuccess;
}

}  // namespace ctl
