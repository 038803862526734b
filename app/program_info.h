#pragma once

#include <optional>

// The window program's own options, --help and --version, answered before the application
// object exists: Qt needs a display to make one, and a question about the program must not.
namespace app {

// Prints the help text or the version when the arguments ask for either (help wins) and gives
// the exit status: 0, or 1 when standard output cannot take the text. nullopt when they ask for
// neither and the window should start; every other argument is Qt's.
std::optional<int> answerProgramInfo(int argc, const char* const* argv);

}  // namespace app
