#include "tools/virtual_board/control_command.h"

#include <charconv>
#include <sstream>

namespace vboard {

Command parseCommandLine(std::string_view line) {
    std::istringstream words{std::string(line)};
    std::string word;
    if (!(words >> word)) {
        return {};
    }
    Command command;
    if (word == "press") {
        command.kind = CommandKind::Press;
    } else if (word == "release") {
        command.kind = CommandKind::Release;
    } else if (word == "unplug") {
        command.kind = CommandKind::Unplug;
    } else if (word == "plug") {
        command.kind = CommandKind::Plug;
    } else if (word == "quit") {
        command.kind = CommandKind::Quit;
    } else if (word == "help") {
        command.kind = CommandKind::Help;
    } else if (word == "fault") {
        std::string name;
        words >> name;
        const auto fault = boardFaultNamed(name);
        if (!fault) {
            return {
                CommandKind::Invalid, {}, "fault needs one of: " + std::string(boardFaultNames())};
        }
        command.kind = CommandKind::Fault;
        command.fault = *fault;
    } else if (word == "input") {
        command.kind = CommandKind::Input;
        for (std::string byteText; words >> byteText;) {
            unsigned value = 0;
            const auto* end = byteText.data() + byteText.size();
            const auto [stop, error] = std::from_chars(byteText.data(), end, value, 16);
            if (error != std::errc{} || stop != end || value > 0xFF) {
                return {CommandKind::Invalid, {}, "not a hex byte: " + byteText};
            }
            command.bytes.push_back(static_cast<std::uint8_t>(value));
        }
        if (command.bytes.empty()) {
            return {CommandKind::Invalid, {}, "input needs at least one hex byte"};
        }
        return command;
    } else {
        return {CommandKind::Invalid, {}, "unknown command: " + word + " (try help)"};
    }
    if (words >> word) {
        return {CommandKind::Invalid, {}, "unexpected text after the command: " + word};
    }
    return command;
}

Command commandForKey(char key, bool int1Pressed, bool plugged) {
    switch (key) {
        case ' ':
            return {int1Pressed ? CommandKind::Release : CommandKind::Press, {}, {}};
        case 'u':
        case 'U':
            return {plugged ? CommandKind::Unplug : CommandKind::Plug, {}, {}};
        case 'q':
        case 'Q':
            return {CommandKind::Quit, {}, {}};
        case '?':
        case 'h':
            return {CommandKind::Help, {}, {}};
        default:
            return {};
    }
}

const char* commandHelp() {
    return "keys: space = INT1 press / release, u = unplug / plug, q = quit\n"
           "lines (standard input not a terminal): press, release, input HH [HH...], unplug, "
           "plug, fault NAME, quit, help";
}

}  // namespace vboard
