/*
 * Reads the board's USB strings and prints them as one result. The board is claimed first, then
 * its strings come either through the device object or, with --raw, through a separately opened
 * channel. Nothing is printed as a result until the board is confirmed to be still present, and
 * the claim is given up before any output.
 */
#include "tools/ctl/strings_command.h"

#include <algorithm>
#include <array>

#include "board/dorlit_board.h"
#include "tools/ctl/board_choice.h"
#include "tools/ctl/device_text.h"
#include "tools/ctl/exit_status.h"

namespace ctl {

ParsedCommand parseStringsCommand(const CommandArguments& arguments) {
    return std::make_unique<StringsCommand>(!arguments.options.empty());  // only --raw
}

int StringsCommand::run(CtlSession& session, const CommonOptions& common) {
    int status = kSuccess;
    ClaimedBoard board = claimBoard(session, common, status);
    if (!board) {
        // claimBoard has put the reason into `status`.
        return status;
    }
    hid::TJvHidDevice& device = board.device();
    BoardStrings strings;
    if (raw_) {
        strings = rawStrings(session, device);
    } else {
        strings.manufacturer = wideToOutput(device.ReadVendorString());
        strings.product = wideToOutput(device.ReadProductString());
        strings.serial = wideToOutput(device.ReadSerialString());
        strings.interfaceName =
            narrowToOutput(device.ReadIndexedString(board::kInterfaceStringIndex));
    }
    // A board unplugged during the reads answers nothing, which is no answer of the board.
    const bool gone = !stillPresent(session, device);
    // Copied before the release, because both the error text and the normal output still need it.
    const BoardRow row = board.row();
    board.release();
    // Strings read before the unplugging are dropped as well, so a partial set is not shown as the
    // board's answer.
    if (gone) {
        return session.output().fail(kIoError, "the board at " + terminalSafe(row.path) +
                                                   " was unplugged while its strings were read");
    }
    session.output().write(formatStrings(row, strings, common.json));
    return kSuccess;
}

BoardStrings StringsCommand::rawStrings(CtlSession& session, const hid::TJvHidDevice& board) {
    // A channel of its own, opened as the device object opens its query channel.
    const hid::ListedDevice listed{board.InstanceId(), board.DevicePath()};
    auto channel = session.backend().open(listed, hid::OpenMode::ReadWrite);
    if (!channel) {
        // Query-only access is the fallback when the device cannot be opened for reading and
        // writing.
        channel = session.backend().open(listed, hid::OpenMode::QueryOnly);
    }
    const auto read = [&](hid::StringRequest request) {
        // Without a channel every string comes back empty, rather than ending the command.
        return channel ? channelString(*channel, request) : std::string();
    };
    // The values are positional: manufacturer, product, serial number, interface name. Their order
    // must match the fields of BoardStrings.
    return {read({hid::StringKind::Manufacturer, 0}), read({hid::StringKind::Product, 0}),
            read({hid::StringKind::SerialNumber, 0}),
            read({hid::StringKind::Indexed, board::kInterfaceStringIndex})};
}

}  // namespace ctl
