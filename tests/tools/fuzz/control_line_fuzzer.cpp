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
            fuzz_check::requireShortErrorLine(command.error);
            break;
        default:
            require(command.bytes.empty() && command.error.empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_check::forEachLine(
        data, size, vboard::kMaxControlLineBytes, 256,
        [](const hid::SplitLine& line) { checkCommand(vboard::parseControlLine(line)); });
    return 0;
}
