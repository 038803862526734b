#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/text/line_splitter.h"
#include "tools/virtual_board/board_fault.h"

namespace vboard {

enum class CommandKind {
    None,     // blank line
    Press,    // INT1 pressed: input report {01}
    Release,  // INT1 released: input report {00}
    Input,    // any input report data: "input 80 01"
    Unplug,
    Plug,
    Fault,  // "fault output-never-taken": the firmware misbehaves from now on
    Quit,
    Help,
    Invalid,
};

struct Command {
    CommandKind kind = CommandKind::None;
    std::vector<std::uint8_t> bytes;      // Input only
    std::string error;                    // Invalid only
    BoardFault fault = BoardFault::Good;  // Fault only
};

// A control line longer than this is refused: the longest command, an input report of 4096
// bytes as hex, fits; memory must not grow with a stream that never ends its line.
inline constexpr std::size_t kMaxControlLineBytes = 16 * 1024;

// One line of the control channel (standard input when it is not a terminal). Error texts
// quote at most 80 characters of what the line holds. Linear in the line's length.
Command parseCommandLine(std::string_view line);

// The same for a line as hid::LineSplitter cut it: an overlong one is refused.
Command parseControlLine(const hid::SplitLine& line);

// One key of the interactive terminal: space presses INT1 and releases it on the next space,
// u unplugs and plugs again, q quits.
Command commandForKey(char key, bool int1Pressed, bool plugged);

// The text of the help command.
const char* commandHelp();

}  // namespace vboard
