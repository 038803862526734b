#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/recording/recording.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/board_options.h"

namespace vboard {

// What a replay plays: the device of a recording as the transport makes it, and its reports.
struct ReplaySource {
    BoardIdentity identity;
    std::uint16_t bus = 0;  // uhid: the bus the device claims
    std::vector<recording::TimedReport> inputReports;
    std::vector<std::string> warnings;  // about lines the reader skipped
};

// Reads the recording at `path` and picks device `device` of it (needed where it holds more
// than one). Throws BoardError, with the line where there is one, for a file that cannot be
// read, is not a valid recording, or holds a report `transport` cannot carry; nothing is made
// in the system before.
ReplaySource loadReplay(const std::string& path, std::optional<unsigned> device,
                        TransportKind transport);

}  // namespace vboard
