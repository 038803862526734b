#pragma once

#include <optional>
#include <string_view>

namespace vboard {

// A way the board's firmware misbehaves, for proving that the host never hangs on it.
enum class BoardFault {
    Good,                  // answers everything
    OutputNeverTaken,      // output reports (interrupt OUT and SET_REPORT) are never taken
    StringsNeverAnswered,  // string descriptor requests get no answer until the host gives up
    StringsStalled,        // string descriptor requests end in a stall
};

// The fault of a name as the options and the "fault" command spell it; nullopt for another.
std::optional<BoardFault> boardFaultNamed(std::string_view name);

// "good", "output-never-taken", "strings-never-answered" or "strings-stalled".
std::string_view boardFaultName(BoardFault fault);

// The names, for usage and error texts: "good, output-never-taken, ...".
std::string_view boardFaultNames();

}  // namespace vboard
