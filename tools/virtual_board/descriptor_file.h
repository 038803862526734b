#pragma once

#include <string>

#include "tools/virtual_board/board_error.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/board_options.h"

namespace vboard {

// A descriptor file that the board refuses as given: no descriptor text, a descriptor the
// kernel would refuse, or reports the transport cannot carry. The program ends with the usage
// status, as for bad options.
class DescriptorRefused : public BoardError {
public:
    using BoardError::BoardError;
};

// `identity` presenting the report descriptor in the file at `path` (descriptor text as
// dorlit-ctl descriptor --file reads it), with the report framing that descriptor gives.
// Throws BoardError for a file that cannot be read and DescriptorRefused for one the board
// refuses, in one line that names the file; nothing is made in the system before.
BoardIdentity withDescriptorFile(BoardIdentity identity, const std::string& path,
                                 TransportKind transport);

}  // namespace vboard
