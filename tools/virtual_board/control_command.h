#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// One line of the control channel (standard input when it is not a terminal).
Command parseCommandLine(std::string_view line);

// One key of the interactive terminal: space presses INT1 and releases it on the next space,
// u unplugs and plugs again, q quits.
Command commandForKey(char key, bool int1Pressed, bool plugged);

// The text of the help command.
const char* commandHelp();

}  // namespace vboard
