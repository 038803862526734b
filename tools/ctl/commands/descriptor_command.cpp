/*
 * Reads a report descriptor from text or from a device, analyses it and prints the result as JSON
 * or text. The parser settles the source; run then calls fromText or fromDevice, and both hand
 * back the same bytes-and-origin pair, so analysis and output do not depend on the source. A
 * helper that fails has written its message already, and run only turns the nullopt into the exit
 * status.
 */
#include "tools/ctl/commands/descriptor_command.h"

#include <optional>
#include <variant>

#include "platform/hid/descriptor/descriptor_reading.h"
#include "platform/hid/text/printable_text.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/board_choice.h"
#include "tools/ctl/output/descriptor_output.h"
#include "tools/recording/descriptor_text.h"

namespace ctl {
ParsedCommand parseDescriptorCommand(const CommandArguments& arguments) {
    DescriptorSource source;
    // With two options in this command's table, a name other than --file can only be --hex.
    for (const auto& [name, value] : arguments.options) {
        (name == "--file" ? source.file : source.hex) = value;
    }
    if (source.file && source.hex) {
        return UsageError{"descriptor takes --file or --hex, not both"};
    }
    return std::make_unique<DescriptorCommand>(std::move(source));
}

int DescriptorCommand::run(CtlSession& session, const CommonOptions& common) {
    const std::optional<Descriptor> descriptor =
        source_.file || source_.hex ? fromText(session) : fromDevice(session, common);
    if (!descriptor) {
        return kDescriptorNotRead;
    }
    const hid::descriptor::DescriptorReading reading =
        hid::descriptor::readDescriptor(descriptor->bytes);
    const DescriptorOrigin origin{descriptor->rebuilt};
    if (common.json) {
        session.output().write(formatDescriptorJson(reading, origin));
    } else {
        // The text goes straight to the stream, hence the flush after it.
        writeDescriptorText(session.output().stream(), descriptor->bytes, reading, origin);
        session.output().stream().flush();
    }
    return reading.hasErrors() ? kDescriptorErrors : kSuccess;
}

std::optional<DescriptorCommand::Descriptor> DescriptorCommand::fromText(CtlSession& session) {
    std::string text;
    // Names the source in parse errors, as in "--hex: ...". A file name is made printable for
    // messages only; the file is opened by the name as given.
    std::string where = "--hex";
    if (source_.file) {
        where = hid::printableText(*source_.file);
        auto content = recording::readDescriptorFile(*source_.file);
        if (const auto* error = std::get_if<recording::DescriptorTextError>(&content)) {
            session.output().fail(kDescriptorNotRead, where + " " + error->message);
            return std::nullopt;
        }
        text = std::get<std::string>(std::move(content));
    } else {
        text = *source_.hex;
    }
    auto parsed = recording::parseDescriptorText(text);
    if (const auto* error = std::get_if<recording::DescriptorTextError>(&parsed)) {
        session.output().fail(kDescriptorNotRead, where + ": " + error->message);
        return std::nullopt;
    }
    // Bytes from text are taken as written, so they never count as rebuilt.
    return Descriptor{std::move(std::get<std::vector<std::uint8_t>>(parsed)), false};
}

std::optional<DescriptorCommand::Descriptor> DescriptorCommand::fromDevice(
    CtlSession& session, const CommonOptions& common) {
    hid::TJvHidDeviceController* controller = session.controller();
    if (controller == nullptr) {
        noHidServices(session);
        return std::nullopt;
    }
    const hid::TJvHidDevice* device = nullptr;
    // With --serial given as well, the board search below is used instead of this plain match by
    // path.
    if (common.path && !common.serial) {
        // Any HID device, not only boards: the firmware under test may be another one.
        controller->EnumerateDevices();
        // Stops at the first match; an empty slot in the list is skipped.
        for (int i = 0; i < controller->Count() && device == nullptr; ++i) {
            const hid::TJvHidDevice* listed = controller->DeviceAt(i);
            if (listed != nullptr && listed->DevicePath() == *common.path) {
                device = listed;
            }
        }
        if (device == nullptr) {
            session.output().fail(kDescriptorNotRead,
                                  "no HID device at '" + hid::printableText(*common.path) + "'");
            return std::nullopt;
        }
    } else {
        // pickBoard needs a status to write to, but its value goes no further: run answers a
        // nullopt with kDescriptorNotRead.
        int status = kSuccess;
        const auto found = waitForBoards(session, common);
        const FoundBoard* picked = pickBoard(session, common, found, status);
        if (picked == nullptr) {
            return std::nullopt;
        }
        // The index is a position in the controller's list, so the list must not be enumerated
        // again between the search and this lookup.
        device = controller->DeviceAt(picked->index);
    }
    // A channel of its own, as the device object opens its query channel.
    const hid::ListedDevice listed{device->InstanceId(), device->DevicePath()};
    Descriptor descriptor;
    // ReadWrite is the second attempt, made both when the QueryOnly open fails and when it
    // succeeds but the descriptor cannot be read. The first channel goes out of scope before the
    // second is opened.
    for (const hid::OpenMode mode : {hid::OpenMode::QueryOnly, hid::OpenMode::ReadWrite}) {
        const auto channel = session.backend().open(listed, mode);
        if (channel && channel->readReportDescriptor(descriptor.bytes)) {
            descriptor.rebuilt = channel->reportDescriptorRebuilt();
            return descriptor;
        }
    }
    session.output().fail(kDescriptorNotRead, "cannot read the report descriptor of " +
                                                  hid::printableText(device->DevicePath()));
    return std::nullopt;
}

}  // namespace ctl
