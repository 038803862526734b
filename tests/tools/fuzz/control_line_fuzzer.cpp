// libFuzzer target: any bytes as the control lines of dorlit-virtual-board. The first byte sets
// the line limit and the size of the pieces the input comes in. Besides the sanitizers'
// checks: the splitter gives every line as it is, cut at the limit, and each line becomes one
// command whose error, if any, is one short line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/tools/fuzz/line_splitting_check.h"
#include "tools/virtual_board/control_command.h"

namespace {

using fuzz_check::require;

void checkCommand(const vboard::Command& command) {
    switch (command.kind) {
        case vboard::CommandKind::Input:
            require(!command.bytes.empty());
            break;
        case vboard::CommandKind::Invalid:
            // At most 80 characters of the line, 4 bytes each, after a short reason.
            require(!command.error.empty() && command.error.size() < 100 + 4 * 80 + 3);
            require(command.error.find('\n') == std::string::npos);
            break;
        default:
            require(command.bytes.empty() && command.error.empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t limit = 1 + data[0] % 128;
    const std::size_t piece = 1 + data[0] / 128 * 255;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const hid::SplitLine& line : fuzz_check::checkedLines(input, limit, piece)) {
        checkCommand(vboard::parseControlLine(line));
    }
    for (const hid::SplitLine& line :
         fuzz_check::checkedLines(input, vboard::kMaxControlLineBytes, 256)) {
        checkCommand(vboard::parseControlLine(line));
    }
    return 0;
}
