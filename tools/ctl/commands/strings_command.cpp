#include "tools/ctl/commands/strings_command.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/devices/device_waits.h"
#include "platform/hid/text/printable_text.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/board_choice.h"
#include "tools/ctl/output/device_text.h"

namespace ctl {

ParsedCommand parseStringsCommand(const CommandArguments& arguments) {
    return std::make_unique<StringsCommand>(!arguments.options.empty());  // only --raw
}

int StringsCommand::run(CtlSession& session, const CommonOptions& common) {
    int status = kSuccess;
    ClaimedBoard board = claimBoard(session, common, status);
    if (!board) {
        return status;
    }
    hid::TJvHidDevice& device = board.device();
    BoardStrings strings;
    std::vector<std::string> missing;
    if (raw_) {
        strings = rawStrings(session, device);
    } else {
        missing = checkedStrings(device, strings);
    }
    // A board unplugged during the reads answers nothing, which is no answer of the board.
    const bool gone = !stillPresent(session, device);
    const BoardRow row = board.row();
    board.release();
    if (gone) {
        return session.output().fail(kIoError, "the board at " + hid::printableText(row.path) +
                                                   " was unplugged while its strings were read");
    }
    // What was read is shown also when a string failed; the status and the line say which.
    session.output().write(formatStrings(row, strings, common.json));
    if (!missing.empty()) {
        std::string list;
        for (const std::string& entry : missing) {
            list += (list.empty() ? "" : "; ") + entry;
        }
        return session.output().fail(kIoError, "the board at " + hid::printableText(row.path) +
                                                   " did not give every string: " + list);
    }
    return kSuccess;
}

std::vector<std::string> StringsCommand::checkedStrings(hid::TJvHidDevice& board,
                                                        BoardStrings& strings) {
    struct StringRead {
        const char* name;
        hid::StringRequest request;
        std::string BoardStrings::*field;
        // The interface string is optional firmware: a board without it refuses the request.
        bool refusalFails;
    };
    const StringRead reads[] = {
        {"manufacturer", {hid::StringKind::Manufacturer, 0}, &BoardStrings::manufacturer, true},
        {"product", {hid::StringKind::Product, 0}, &BoardStrings::product, true},
        {"serial number", {hid::StringKind::SerialNumber, 0}, &BoardStrings::serial, true},
        {"interface",
         {hid::StringKind::Indexed, board::kInterfaceStringIndex},
         &BoardStrings::interfaceName,
         false},
    };
    using Outcome = hid::TJvHidDevice::StringAnswer::Outcome;
    std::vector<std::string> missing;
    // After a request the board left unanswered, the later ones are not made: they would wait
    // behind it where it still holds the worker, and time out in turn where the system gave it
    // up.
    const char* stopped = nullptr;
    std::string notAsked;
    for (const StringRead& read : reads) {
        if (stopped != nullptr) {
            notAsked += (notAsked.empty() ? "" : ", ") + std::string(read.name);
            continue;
        }
        const auto answer = board.AskString(read.request, hid::waits::kQuery);
        if (answer.outcome == Outcome::Text) {
            strings.*read.field = wideToOutput(answer.text);
        } else if (answer.outcome == Outcome::NoAnswer) {
            stopped = ": not asked behind it";
            missing.push_back(std::string(read.name) + ": no answer within " +
                              std::to_string(hid::waits::kQuery.count()) + " ms");
        } else if (answer.outcome == Outcome::GivenUp) {
            stopped = ": not asked after it";
            missing.push_back(std::string(read.name) + ": no answer, the request timed out");
        } else if (read.refusalFails) {
            missing.push_back(std::string(read.name) + ": refused");
        }
    }
    if (!notAsked.empty()) {
        missing.push_back(notAsked + stopped);
    }
    return missing;
}

BoardStrings StringsCommand::rawStrings(CtlSession& session, const hid::TJvHidDevice& board) {
    // A channel of its own, opened as the device object opens its query channel.
    const hid::ListedDevice listed{board.InstanceId(), board.DevicePath()};
    auto channel = session.backend().open(listed, hid::OpenMode::ReadWrite);
    if (!channel) {
        channel = session.backend().open(listed, hid::OpenMode::QueryOnly);
    }
    const auto read = [&](hid::StringRequest request) {
        return channel ? channelString(*channel, request) : std::string();
    };
    return {read({hid::StringKind::Manufacturer, 0}), read({hid::StringKind::Product, 0}),
            read({hid::StringKind::SerialNumber, 0}),
            read({hid::StringKind::Indexed, board::kInterfaceStringIndex})};
}

}  // namespace ctl
