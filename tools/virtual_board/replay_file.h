#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/recording/recording.h"
#include "tools/virtual_board/board_error.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/board_options.h"

namespace vboard {

// What a replay plays: the device of a recording as the transport makes it, and its reports.
struct ReplaySource {
    BoardIdentity identity;
    std::uint16_t bus = 0;  // uhid: the bus the device claims
    recording::ReportSeries inputReports;
    std::vector<std::string> warnings;  // about lines the reader skipped
};

// A recording that the replay refuses as given: not a valid recording (every report is checked
// against its descriptor), no such device in it, or a report the transport cannot carry. The
// program ends with the usage status, as for bad options.
class ReplayRefused : public BoardError {
public:
    using BoardError::BoardError;
};

// Reads the recording at `path` and picks device `device` of it (needed where it holds more
// than one). Throws ReplayRefused, with the line where there is one, for a recording it
// refuses, and BoardError for a file that cannot be read; nothing is made in the system before.
ReplaySource loadReplay(const std::string& path, std::optional<unsigned> device,
                        TransportKind transport);

}  // namespace vboard
