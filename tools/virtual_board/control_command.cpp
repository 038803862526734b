/*
 * Turns control input into Command values without carrying any of them out. Lines pass the length
 * check in parseControlLine() and are then taken apart word by word in parseCommandLine(); single
 * keys are mapped by commandForKey(). Mistakes come back as an Invalid command with its error
 * text, so the caller handles them like any other command. No state is kept between calls.
 */
#include "tools/virtual_board/control_command.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/hid/text/printable_text.h"

namespace vboard {
namespace {

// The next word of `rest`, taken off its front; empty when only blanks are left.
std::string_view nextWord(std::string_view& rest) {
    constexpr std::string_view kBlanks = " \t\r\v\f";
    // std::min turns npos into the length, so a rest of only blanks gives an empty word and is
    // used up. For " press x", start is 1 and end is 6: the word is "press" and " x" remains.
    const std::size_t start = std::min(rest.find_first_not_of(kBlanks), rest.size());
    const std::size_t end = std::min(rest.find_first_of(kBlanks, start), rest.size());
    const std::string_view word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

Command invalid(std::string error) {
    return {CommandKind::Invalid, {}, std::move(error)};
}

}  // namespace

Command parseCommandLine(std::string_view line) {
    std::string_view rest = line;
    const std::string_view word = nextWord(rest);
    if (word.empty()) {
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
        // With no name given, the lookup gets an empty word.
        const auto fault = boardFaultNamed(nextWord(rest));
        if (!fault) {
            return invalid("fault needs one of: " + std::string(boardFaultNames()));
        }
        command.kind = CommandKind::Fault;
        command.fault = *fault;
    } else if (word == "input") {
        command.kind = CommandKind::Input;
        for (std::string_view byteText = nextWord(rest); !byteText.empty();
             byteText = nextWord(rest)) {
            unsigned value = 0;
            const auto* end = byteText.data() + byteText.size();
            const auto [stop, error] = std::from_chars(byteText.data(), end, value, 16);
            // The whole word must be hex digits: "0x80" is refused because from_chars takes no
            // prefix and stops at the x, and "100" because 256 does not fit a byte. A single digit
            // such as "1" is fine.
            if (error != std::errc{} || stop != end || value > 0xFF) {
                return invalid("not a hex byte: " + hid::printableExcerpt(byteText));
            }
            command.bytes.push_back(static_cast<std::uint8_t>(value));
        }
        if (command.bytes.empty()) {
            return invalid("input needs at least one hex byte");
        }
        // The loop has already used up every word, so the check for extra text below does not
        // apply.
        return command;
    } else {
        return invalid("unknown command: " + hid::printableExcerpt(word) + " (try help)");
    }
    // The other commands take nothing more: "press now" is refused as a whole instead of being run
    // as "press".
    if (const std::string_view extra = nextWord(rest); !extra.empty()) {
        return invalid("unexpected text after the command: " + hid::printableExcerpt(extra));
    }
    return command;
}

Command parseControlLine(const hid::SplitLine& line) {
    // Checked before parsing, so that the kept text of an overlong line is only quoted and never
    // run as a command.
    if (line.overlong) {
        return invalid("line longer than " + std::to_string(kMaxControlLineBytes) +
                       " bytes refused: " + hid::printableExcerpt(line.text));
    }
    return parseCommandLine(line.text);
}

Command commandForKey(char key, bool int1Pressed, bool plugged) {
    switch (key) {
        case ' ':
            // Space and u are toggles, and the caller passes in the current state: with INT1
            // pressed, space means release.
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
            // Other keys give CommandKind::None, which does nothing.
            return {};
    }
}

const char* commandHelp() {
    return "keys: space = INT1 press / release, u = unplug / plug, q = quit\n"
           "lines (standard input not a terminal): press, release, input HH [HH...], unplug, "
           "plug, fault NAME, quit, help";
}

}  // namespace vboard
